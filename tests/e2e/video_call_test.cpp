// Two apps on one test backend, each with a test camera of its own colour and a test
// tone for a microphone: one places a video call through its controller, the other
// answers from its own ringing view, both see each other, and the call ends on both.
#include "app/router/app_router.h"
#include "chat/chat_rooms.h"
#include "core/async/detach.h"
#include "core/ui/themed_text.h"
#include "e2e/app_under_test.h"
#include "e2e/call_test_media.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_providers.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

const QString kPassword = u"harbour7light"_s;

// Where a call screen puts the peer's video (its middle, clear of the scrim) and the
// user's own preview (the middle of the corner box), in window coordinates.
QPoint remoteVideoPoint(const QSize& window) {
    return QPoint(window.width() / 2, window.height() * 45 / 100);
}
QPoint previewPoint(const QSize& window) {
    return QPoint(window.width() - 16 - 52, 16 + 76);
}

enum class Colour { red, blue, black, other };

Colour colourAt(const QImage& shot, QPoint point) {
    const QColor c = shot.pixelColor(point);
    const auto near = [&](int r, int g, int b) {
        return std::abs(c.red() - r) < 50 && std::abs(c.green() - g) < 50 && std::abs(c.blue() - b) < 50;
    };
    return near(255, 0, 0) ? Colour::red : near(0, 0, 255) ? Colour::blue : near(0, 0, 0) ? Colour::black : Colour::other;
}

class VideoCallEndToEnd : public ::testing::Test {
protected:
    VideoCallEndToEnd() { backend.start(); }

    std::unique_ptr<AppUnderTest> signIn(const testbackend::SeededUser& user, std::shared_ptr<WebRtcStack> media) {
        return signInCallApp(backend, time, user.email, kPassword, std::move(media), QSize(900, 640));
    }

    static std::shared_ptr<CallController> controllerOf(AppUnderTest& app) { return app.container().read(callControllerProvider); }

    static QString textOf(AppUnderTest& app, const QString& key) {
        auto* text = app.shown<ThemedText>(key);
        return text ? text->text() : QString();
    }

    static QImage shot(AppUnderTest& app) {
        app.settle();
        return app.window().grab().toImage();
    }

    // The window shows the peer's camera in the middle and its own in the corner.
    static bool showsVideo(AppUnderTest& app, Colour remote, Colour own) {
        const QImage image = shot(app);
        return colourAt(image, remoteVideoPoint(image.size())) == remote && colourAt(image, previewPoint(image.size())) == own;
    }

    // Ada and Bo, signed in, with their direct room known to both apps.
    void startBoth() {
        ada = backend.addSignInUser({u"ada@example.test"_s, kPassword, u"Ada"_s});
        bo = backend.addSignInUser({u"bo@example.test"_s, kPassword, u"Bo"_s});
        room = backend.chatRooms().directRoom(ada.id, bo.id);
        // A room with a message is in both users' room lists.
        backend.chatRooms().addMessage(room, ada.id, u"Call you in a minute"_s, u"m1"_s, {}, time->now());
        adaApp = signIn(ada, callTestMedia(440, u"red"_s));
        boApp = signIn(bo, callTestMedia(660, u"blue"_s));
        const auto knowsRoom = [this](AppUnderTest& app) {
            const auto repository = app.container().read(chatRepositoryProvider);
            return repository && repository->isOnline() &&
                   std::any_of(repository->rooms().begin(), repository->rooms().end(),
                               [this](const ChatRoom& known) { return known.id == room; });
        };
        ASSERT_TRUE(adaApp->waitFor([&] { return knowsRoom(*adaApp) && knowsRoom(*boApp); }));
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    testbackend::SeededUser ada;
    testbackend::SeededUser bo;
    qint64 room = 0;
    std::unique_ptr<AppUnderTest> adaApp;
    std::unique_ptr<AppUnderTest> boApp;
};

TEST_F(VideoCallEndToEnd, AdaCallsBoWhoAnswersBothSeeEachOtherAndAdaEnds) {
    startBoth();

    detach(controllerOf(*adaApp)->startCall(CallKind::video, CallPeer{bo.id, u"Bo"_s, std::nullopt, false}, room),
           u"test: call"_s);
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"incomingCall"_s) != nullptr; }));
    EXPECT_EQ(textOf(*boApp, u"callName"_s), u"Ada"_s);
    EXPECT_EQ(textOf(*boApp, u"callStatus"_s), u"Video call"_s);
    EXPECT_NE(adaApp->shown(u"callScreen"_s), nullptr);
    EXPECT_EQ(textOf(*adaApp, u"callStatus"_s), u"Calling…"_s);

    ASSERT_TRUE(boApp->click(u"callAccept"_s));
    ASSERT_TRUE(boApp->waitFor([&] {
        return controllerOf(*adaApp)->phase() == CallPhase::active && controllerOf(*boApp)->phase() == CallPhase::active;
    })) << toString(controllerOf(*adaApp)->phase()).toStdString() << " " << toString(controllerOf(*boApp)->phase()).toStdString();
    EXPECT_TRUE(adaApp->waitFor([&] { return showsVideo(*adaApp, Colour::blue, Colour::red) && showsVideo(*boApp, Colour::red, Colour::blue); }));
    adaApp->screenshot(u"call-e2e-ada-active"_s);
    boApp->screenshot(u"call-e2e-bo-active"_s);

    ASSERT_TRUE(boApp->click(u"callCamera"_s));
    EXPECT_TRUE(adaApp->waitFor([&] { return colourAt(shot(*adaApp), remoteVideoPoint(shot(*adaApp).size())) == Colour::black; }));
    EXPECT_EQ(boApp->shown(u"callLocalPreview"_s), nullptr) << "Bo's own preview goes";

    ASSERT_TRUE(adaApp->click(u"callHangup"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return textOf(*boApp, u"callStatus"_s) == u"Call ended"_s; }));
    EXPECT_EQ(textOf(*adaApp, u"callStatus"_s), u"Call ended"_s);
    time->advance(kEndedView);
    adaApp->settle();
    boApp->settle();
    EXPECT_EQ(adaApp->shown(u"callScreen"_s), nullptr);
    EXPECT_EQ(boApp->shown(u"callScreen"_s), nullptr);
}

// The overlay over the app's real pages: the room page Ada has open stays, its menu
// closes, and Escape closes no page while the call's view shows.
TEST_F(VideoCallEndToEnd, ARingOverAnOpenRoomKeepsThePageAndClosesItsMenu) {
    startBoth();
    const QString roomPage = u"/home/chats/room?id="_s + QString::number(room);
    adaApp->router().push(roomPage);
    ASSERT_TRUE(adaApp->waitForLocation(roomPage));
    ASSERT_TRUE(adaApp->waitFor([&] { return adaApp->shown(u"chatMenu"_s) != nullptr; }));
    ASSERT_TRUE(adaApp->click(u"chatMenu"_s));
    ASSERT_TRUE(adaApp->waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));

    detach(controllerOf(*boApp)->startCall(CallKind::voice, CallPeer{ada.id, u"Ada"_s, std::nullopt, false}, room),
           u"test: call"_s);
    ASSERT_TRUE(adaApp->waitFor([&] { return adaApp->shown(u"incomingCall"_s) != nullptr; }));
    EXPECT_EQ(textOf(*adaApp, u"callName"_s), u"Bo"_s);
    EXPECT_EQ(textOf(*adaApp, u"callStatus"_s), u"Voice call"_s);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Ada works in her window; the second app's start made its own the active one.
    QApplication::setActiveWindow(&adaApp->window());
    QTest::keyClick(adaApp->window().windowHandle(), Qt::Key_Escape);
    adaApp->settle();
    EXPECT_EQ(adaApp->location(), roomPage);
    EXPECT_NE(adaApp->shown(u"incomingCall"_s), nullptr);

    ASSERT_TRUE(adaApp->click(u"callDecline"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return textOf(*boApp, u"callStatus"_s) == u"Declined"_s; }));
    time->advance(kEndedView);
    adaApp->settle();
    EXPECT_EQ(adaApp->shown(u"callScreen"_s), nullptr);
    EXPECT_EQ(adaApp->location(), roomPage) << "the page stayed under the call";
    QApplication::setActiveWindow(&adaApp->window());
    QTest::keyClick(adaApp->window().windowHandle(), Qt::Key_Escape);
    adaApp->settle();
    EXPECT_EQ(adaApp->location(), u"/home/chats"_s);
}

} // namespace
} // namespace ravolin::test
