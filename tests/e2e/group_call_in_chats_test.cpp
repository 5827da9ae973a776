// Two apps on one test backend on fake time, members of one group room: Ada starts the
// group's call from the room's header; Bo declines the ring, sees the mark on the room in
// his room list and the banner's "Join" in the room, joins from the banner, hides the
// call screen and reads that he is in the call beside "Return to call"; when both have
// left, each room shows the call's card.
#include "app/router/app_router.h"
#include "chat/chat_rooms.h"
#include "core/ui/themed_text.h"
#include "e2e/app_under_test.h"
#include "e2e/call_test_media.h"
#include "features/calls/call_providers.h"
#include "features/calls/group_call_banner.h"
#include "features/calls/group_call_controller.h"
#include "features/calls/group_call_mesh.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/call_card_overlays.h"
#include "features/chat/ui/chat_room_screen.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

const QString kPassword = u"harbour7light"_s;

class GroupCallInChatsEndToEnd : public ::testing::Test {
protected:
    GroupCallInChatsEndToEnd() { backend.start(); }

    std::unique_ptr<AppUnderTest> signIn(const testbackend::SeededUser& user, std::shared_ptr<WebRtcStack> media) {
        return signInCallApp(backend, time, user.email, kPassword, std::move(media), QSize(900, 700));
    }

    static std::shared_ptr<GroupCallController> groupOf(AppUnderTest& app) {
        return app.container().read(groupCallControllerProvider);
    }

    static bool linked(AppUnderTest& app, qint64 userId) {
        const auto link = groupOf(app)->links().value(userId);
        return link && link->phase == PeerPhase::connected;
    }

    bool openRoom(AppUnderTest& app) { return openCallRoom(app, room); }

    static QString textOf(AppUnderTest& app, const QString& key) {
        auto* text = app.shown<ThemedText>(key);
        return text ? text->text() : QString();
    }

    // The card of the call in the open room, once painted.
    static CallCardView* cardOf(AppUnderTest& app, const QString& callId) {
        CallCardView* card = nullptr;
        app.waitFor([&] {
            if (auto* screen = app.shown<ChatRoomScreen>(u"ChatRoomScreen"_s)) {
                screen->messageList()->viewport()->repaint();
            }
            card = app.shown<CallCardView>(u"callCard-"_s + callId);
            return card != nullptr;
        });
        return card;
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    qint64 room = 0;
};

TEST_F(GroupCallInChatsEndToEnd, AdaStartsFromTheHeaderBoJoinsFromTheBannerAndBothSeeTheCard) {
    const auto ada = backend.addSignInUser({u"ada@example.test"_s, kPassword, u"Ada"_s});
    const auto bo = backend.addSignInUser({u"bo@example.test"_s, kPassword, u"Bo"_s});
    room = backend.chatRooms().createGroup(u"Hikers"_s, ada.id, {bo.id});
    backend.chatRooms().addMessage(room, ada.id, u"Call at nine"_s, u"m1"_s, {}, time->now());
    auto adaApp = signIn(ada, callTestMedia(440, u"red"_s));
    auto boApp = signIn(bo, callTestMedia(660, u"blue"_s));
    ASSERT_TRUE(openRoom(*adaApp));
    boApp->router().go(u"/home/chats"_s);
    ASSERT_TRUE(boApp->waitForLocation(u"/home/chats"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"room-"_s + QString::number(room)) != nullptr; }));
    EXPECT_EQ(boApp->shown(u"liveCall-"_s + QString::number(room)), nullptr);

    ASSERT_TRUE(adaApp->waitFor([&] { return adaApp->click(u"voiceCall"_s); }));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupIncomingCall"_s) != nullptr; }));
    ASSERT_TRUE(groupOf(*adaApp)->call());
    const QString callId = groupOf(*adaApp)->call()->id;
    ASSERT_TRUE(boApp->click(u"groupCallDecline"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupIncomingCall"_s) == nullptr; }));
    passCallTime(*time, kEndedViewAccessible, *adaApp, *boApp);

    // The call goes on without Bo: his room list marks the room, his room offers to join.
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"liveCall-"_s + QString::number(room)) != nullptr; }));
    boApp->screenshot(u"group-call-in-chats-e2e-bo-room-list"_s);
    ASSERT_TRUE(openRoom(*boApp));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupCallJoin"_s) != nullptr; }));
    EXPECT_EQ(textOf(*boApp, u"groupCallBannerTitle"_s), u"Group call · 1 person"_s);
    EXPECT_NE(boApp->shown(u"groupCallJoinButton"_s), nullptr) << "the header offers to join too";
    boApp->screenshot(u"group-call-in-chats-e2e-bo-banner"_s);
    ASSERT_TRUE(boApp->click(u"groupCallJoin"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return linked(*boApp, ada.id) && linked(*adaApp, bo.id); }))
        << toString(groupOf(*boApp)->phase()).toStdString();

    ASSERT_TRUE(boApp->waitFor([&] { return boApp->click(u"groupCallHide"_s); }));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupCallReturn"_s) != nullptr; }));
    EXPECT_EQ(textOf(*boApp, u"groupCallBannerNote"_s), u"You're in this call"_s);
    EXPECT_EQ(textOf(*boApp, u"groupCallBannerTitle"_s), u"Group call · 2 people"_s);
    EXPECT_EQ(boApp->shown(u"groupCallJoin"_s), nullptr);
    boApp->screenshot(u"group-call-in-chats-e2e-bo-in-call"_s);

    // Bo returns to the call and leaves; then Ada leaves and the call ends.
    ASSERT_TRUE(boApp->click(u"groupCallReturn"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->click(u"groupCallLeave"_s); }));
    ASSERT_TRUE(adaApp->waitFor([&] { return groupOf(*adaApp)->links().isEmpty(); }));
    ASSERT_TRUE(adaApp->waitFor([&] { return adaApp->click(u"groupCallLeave"_s); }));
    ASSERT_TRUE(adaApp->waitFor([&] { return groupOf(*adaApp)->phase() == GroupCallPhase::ended; }));
    passCallTime(*time, kEndedViewAccessible, *adaApp, *boApp);
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"groupCallBanner"_s) == nullptr; }));

    for (AppUnderTest* app : {adaApp.get(), boApp.get()}) {
        ASSERT_TRUE(openRoom(*app));
        CallCardView* card = cardOf(*app, callId);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->card().title.startsWith(u"Group call"_s)) << card->card().title.toStdString();
        EXPECT_FALSE(card->card().missed);
        EXPECT_EQ(card->button()->text(), u"Call again"_s);
    }
    EXPECT_EQ(boApp->shown(u"liveCall-"_s + QString::number(room)), nullptr);
    adaApp->screenshot(u"group-call-in-chats-e2e-ada-card"_s);
}

} // namespace
} // namespace ravolin::test
