// Two apps on one test backend, members of one group room, each with a test tone for a
// microphone: one starts a group call through its controller, the other's window rings,
// joins, hides the call behind the return bar and brings it back, and both leave.
#include "chat/chat_rooms.h"
#include "core/async/detach.h"
#include "core/ui/themed_text.h"
#include "e2e/app_under_test.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/group_call_controller.h"
#include "features/calls/group_call_mesh.h"
#include "features/calls/call_providers.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Both users are seeded with this password and signIn() types it, so the two uses have to agree.
const QString kPassword = u"harbour7light"_s;

// Call media that needs no devices: a tone, loopback ICE.
std::shared_ptr<WebRtcStack> testMedia(int toneHz) {
    CallMediaSettings settings;
    // The live flag makes the source deliver sound at the pace of a real microphone. With toneHz
    // 440 the text ends in "freq=440".
    settings.audioSource = u"audiotestsrc is-live=true wave=sine volume=0.3 freq=%1"_s.arg(toneHz);
    // The sink throws the sound away: sync=false keeps it from waiting for the clock, and
    // async=false lets the pipeline change state before a first buffer arrives.
    settings.audioSink = u"fakesink sync=false async=false"_s;
    settings.localAddresses = {u"127.0.0.1"_s};
    return std::make_shared<GstWebRtcStack>(settings);
}

class GroupCallEndToEnd : public ::testing::Test {
protected:
    // AppUnderTest does not start a backend it is handed, so this one has to listen before the
    // first signIn().
    GroupCallEndToEnd() { backend.start(); }

    std::unique_ptr<AppUnderTest> signIn(const testbackend::SeededUser& user, std::shared_ptr<WebRtcStack> media) {
        AppUnderTest::Options options;
        options.sharedBackend = &backend;
        // Has to be the same object the backend was built with, or the app's timers and the
        // backend's would drift apart.
        options.sharedTime = time;
        options.ownChatFolders = true;
        options.size = QSize(900, 640);
        options.overrides.push_back(webRtcStackProvider.overrideWithValue(media));
        auto app = std::make_unique<AppUnderTest>(std::move(options));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. After a failed sign-in the app is still handed back and the
        // test goes on.
        EXPECT_TRUE(app->signIn(user.email, kPassword));
        return app;
    }

    static std::shared_ptr<GroupCallController> groupOf(AppUnderTest& app) {
        return app.container().read(groupCallControllerProvider);
    }
    // Tells only how this app sees the link. A user without an entry gives a null link and so
    // false. The test asks both apps, since one side can be connected before the other.
    static bool linked(AppUnderTest& app, qint64 userId) {
        const auto link = groupOf(app)->links().value(userId);
        return link && link->phase == PeerPhase::connected;
    }
    // A text that is not showing comes back as an empty string, so a comparison fails with a
    // readable message instead of following a null pointer.
    static QString textOf(AppUnderTest& app, const QString& key) {
        auto* text = app.shown<ThemedText>(key);
        return text ? text->text() : QString();
    }

    // Declared before backend, whose initialiser uses it. The apps are locals of the test body and
    // so are gone before either of these is destroyed.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
};

TEST_F(GroupCallEndToEnd, BosWindowRingsJoinsHidesTheCallBehindTheBarAndReturns) {
    const auto ada = backend.addSignInUser({u"ada@example.test"_s, kPassword, u"Ada"_s});
    const auto bo = backend.addSignInUser({u"bo@example.test"_s, kPassword, u"Bo"_s});
    const qint64 room = backend.chatRooms().createGroup(u"Hikers"_s, ada.id, {bo.id});
    // A room with a message is in both users' room lists.
    backend.chatRooms().addMessage(room, ada.id, u"Call at nine"_s, u"m1"_s, {}, time->now());
    auto adaApp = signIn(ada, testMedia(440));
    auto boApp = signIn(bo, testMedia(660));
    // The repository may still be null, or offline with rooms already listed, so all three
    // conditions are checked in this order.
    const auto knowsRoom = [room](AppUnderTest& app) {
        const auto repository = app.container().read(chatRepositoryProvider);
        return repository && repository->isOnline() &&
               std::any_of(repository->rooms().begin(), repository->rooms().end(),
                           [room](const ChatRoom& known) { return known.id == room; });
    };
    // One wait serves both apps: they share the thread, and settle() runs microtasks and posted
    // events for the whole process. Bo has to be online before the call starts for the ring to
    // reach him.
    ASSERT_TRUE(adaApp->waitFor([&] { return knowsRoom(*adaApp) && knowsRoom(*boApp); }));

    // Not awaited, so the test can watch both windows while the call is being set up.
    detach(groupOf(*adaApp)->startGroupCall(room, CallKind::voice), u"test: start"_s);
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupIncomingCall"_s) != nullptr; }));
    EXPECT_EQ(textOf(*boApp, u"groupCallName"_s), u"Hikers"_s);
    EXPECT_EQ(textOf(*boApp, u"groupCallStarter"_s), u"Ada is calling"_s);
    EXPECT_EQ(textOf(*boApp, u"groupCallStatus"_s), u"Group voice call"_s);
    ASSERT_TRUE(adaApp->waitFor([&] { return adaApp->shown(u"groupCallScreen"_s) != nullptr; }));
    EXPECT_EQ(textOf(*adaApp, u"groupCallStatus"_s), u"Calling Hikers…"_s);

    ASSERT_TRUE(boApp->click(u"groupCallAccept"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return linked(*boApp, ada.id) && linked(*adaApp, bo.id); }))
        << toString(groupOf(*boApp)->phase()).toStdString();
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupCallClock"_s) != nullptr; }));
    EXPECT_NE(boApp->shown(u"groupTile-me"_s), nullptr);
    EXPECT_NE(boApp->shown(u"groupTile-"_s + QString::number(ada.id)), nullptr);
    boApp->screenshot(u"group-call-e2e-bo-in-call"_s);

    // Hidden, the app shows under the return bar; the call goes on.
    ASSERT_TRUE(boApp->click(u"groupCallHide"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupCallReturnBar"_s) != nullptr; }));
    EXPECT_EQ(boApp->shown(u"groupCallScreen"_s), nullptr);
    // Hiding changes only what the window shows: the screen is gone, yet the phase is still
    // inCall.
    EXPECT_EQ(groupOf(*boApp)->phase(), GroupCallPhase::inCall);
    boApp->screenshot(u"group-call-e2e-bo-hidden"_s);

    ASSERT_TRUE(boApp->click(u"groupCallReturnBar"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupCallScreen"_s) != nullptr; }));
    EXPECT_EQ(boApp->shown(u"groupCallReturnBar"_s), nullptr);
    // The link is still connected after the way out and back.
    EXPECT_TRUE(linked(*boApp, ada.id));

    // Bo leaves: Ada is alone again; then Ada leaves and the call ends.
    ASSERT_TRUE(boApp->click(u"groupCallLeave"_s));
    // Waits until Bo's departure has reached Ada, so that she leaves as the last member and the
    // call ends with her.
    ASSERT_TRUE(adaApp->waitFor([&] { return groupOf(*adaApp)->links().isEmpty(); }));
    ASSERT_TRUE(adaApp->click(u"groupCallLeave"_s));
    ASSERT_TRUE(adaApp->waitFor([&] { return groupOf(*adaApp)->phase() == GroupCallPhase::ended; }));
    // The ended view stays for kEndedView of fake time, which does not pass by waiting. One
    // advance serves both apps because they share the clock, and each then settles to take its
    // screen down.
    time->advance(kEndedView);
    adaApp->settle();
    boApp->settle();
    EXPECT_EQ(adaApp->shown(u"groupCallScreen"_s), nullptr);
    EXPECT_EQ(boApp->shown(u"groupCallScreen"_s), nullptr);
}

} // namespace
} // namespace ravolin::test
