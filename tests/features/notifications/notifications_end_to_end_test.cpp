/*
 * Runs whole apps against one test backend to check notifications from sign-in to sign-out:
 * announcements on the desktop bus and the click that opens a room, the push token's registration
 * and removal, the permission request, and a notification opened before sign-in. People owns the
 * backend and the fake time that its apps share, so it has to outlive them. Overrides given to
 * open() choose what an app's notification side talks to: the real D-Bus client with a fake
 * service, or a FakePushService. Results are read from the backend, the fakes, the stored settings
 * and the app's location.
 */
#include "app/router/app_router.h"
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/settings/push_permission_access.h"
#include "core/settings/settings_providers.h"
#include "core/ui/app_lifecycle.h"
#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "e2e/app_under_test.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/notifications/fake_push_service.h"
#include "features/notifications/system_notifications_provider.h"
#include "host/fake_notification_server.h"
#include "plugins/dbus_system_notifications.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace ravolin::test {
namespace {

const QString kPassword = u"harbour7light"_s;

// People on one backend and one fake time, each in an app of their own.
class People {
public:
    People() { backend.start(); }

    testbackend::SeededUser add(const QString& name) {
        return backend.addSignInUser({name.toLower() + u"@example.test"_s, kPassword, name});
    }

    // The app borrows the backend by pointer, so a test declares People before its apps. Each app
    // gets chat folders of its own, which keeps two users' files apart on the same machine.
    std::unique_ptr<AppUnderTest> open(std::vector<Override> overrides = {}) {
        AppUnderTest::Options options;
        options.sharedBackend = &backend;
        options.sharedTime = time;
        options.ownChatFolders = true;
        options.overrides = std::move(overrides);
        return std::make_unique<AppUnderTest>(std::move(options));
    }

    // Declared before backend, whose initializer hands it the same time.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
};

QString roomPage(qint64 roomId) {
    return u"/home/chats/room?id="_s + QString::number(roomId);
}

// Types text into the room's composer and sends it.
void sendInRoom(AppUnderTest& app, qint64 roomId, const QString& text) {
    // Goes the way a user would, with key and mouse events on the room page. The field may not be
    // there as soon as the navigation is asked for, so it is awaited before it is used.
    app.router().go(roomPage(roomId));
    ASSERT_TRUE(app.waitFor([&] { return app.shown<QPlainTextEdit>(u"messageField"_s) != nullptr; }));
    auto* field = app.shown<QPlainTextEdit>(u"messageField"_s);
    field->setFocus();
    QTest::keyClicks(field, text);
    QWidget* send = app.shown(u"send"_s);
    ASSERT_NE(send, nullptr);
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    app.settle();
}

TEST(NotificationsEndToEnd, AWindowBehindOthersNotifiesOfAMessageAndACallAndAClickOpensTheRoom) {
    FakeNotificationServer server;
    if (!server.hasBus()) {
        GTEST_SKIP() << "no D-Bus session bus here: run under dbus-run-session";
    }
    ASSERT_TRUE(server.isServing()) << "the notification service's name stayed taken";
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    const testbackend::SeededUser bo = people.add(u"Bo"_s);
    const qint64 room = people.backend.chatRooms().directRoom(ann.id, bo.id);

    // Ann's window opened behind another one and was never active.
    auto lifecycle = std::make_shared<AppLifecycle>();
    lifecycle->report(AppLifecycleState::inactive);
    int raised = 0;
    auto notifications = std::make_shared<DbusSystemNotifications>([&raised] { ++raised; });
    std::vector<Override> annOverrides;
    annOverrides.push_back(appLifecycleProvider.overrideWithValue(lifecycle));
    annOverrides.push_back(systemNotificationsProvider.overrideWithValue(std::static_pointer_cast<SystemNotifications>(notifications)));
    auto annApp = people.open(std::move(annOverrides));
    ASSERT_TRUE(annApp->signIn(ann.email, kPassword));
    // Both sides must be ready before Bo writes. The repository can be null until the sign-in has
    // gone through, and a message that came in its catch-up wouldn't be announced; a capability
    // read shows that the client has reached the service.
    ASSERT_TRUE(annApp->waitFor([&] {
        const std::shared_ptr<ChatRepository> repository = annApp->container().read(chatRepositoryProvider);
        return repository && repository->isOnline() && server.capabilityReads > 0;
    }));

    auto boApp = people.open();
    ASSERT_TRUE(boApp->signIn(bo.email, kPassword));
    sendInRoom(*boApp, room, u"Hello Ann"_s);
    ASSERT_TRUE(annApp->waitFor([&] { return server.received.size() == 1; }));
    EXPECT_EQ(server.received.last().summary, u"Bo"_s);
    EXPECT_EQ(server.received.last().body, u"Hello Ann"_s);

    const std::shared_ptr<ApiClient> boApi = boApp->container().read(apiClientProvider);
    bool rang = false;
    QString callId;
    // This coroutine captures nothing and takes all it needs as parameters: the lambda object is
    // gone after this statement, while parameters are kept in the coroutine's frame. done and id
    // refer to locals of the test, so the wait below has to see it finish.
    [](std::shared_ptr<ApiClient> api, qint64 roomId, bool& done, QString& id) -> QCoro::Task<> {
        const QJsonObject answer = co_await api->post(u"/v1/calls"_s, QJsonObject{{u"roomId"_s, roomId}, {u"kind"_s, u"VOICE"_s}});
        id = answer.value(u"call"_s).toObject().value(u"id"_s).toString();
        done = true;
    }(boApi, room, rang, callId);
    ASSERT_TRUE(annApp->waitFor([&] { return rang && server.received.size() == 2; }));
    EXPECT_EQ(server.received.last().summary, u"Bo"_s);
    EXPECT_EQ(server.received.last().body, u"Voice call"_s);

    // The older of the two notifications, the message's, is clicked, so it must still lead to its
    // room after the call's was shown.
    server.click(server.received.first().id);
    ASSERT_TRUE(annApp->waitForLocation(roomPage(room)));
    EXPECT_EQ(raised, 1);

    bool ended = false;
    [](std::shared_ptr<ApiClient> api, QString id, bool& done) -> QCoro::Task<> {
        co_await api->post(u"/v1/calls/"_s + id + u"/hangup"_s);
        done = true;
    }(boApi, callId, ended);
    // The hang-up has to finish before the test returns, as it writes to ended, a local.
    ASSERT_TRUE(boApp->waitFor([&] { return ended; }));
}

TEST(NotificationsEndToEnd, TheDesktopRegistersNoPushToken) {
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    auto app = people.open();
    ASSERT_TRUE(app->signIn(ann.email, kPassword));
    ASSERT_TRUE(app->waitFor([&] {
        const std::shared_ptr<ChatRepository> repository = app->container().read(chatRepositoryProvider);
        return repository && repository->isOnline();
    }));
    bool signedOut = false;
    // Signing out is part of the check: with a push service it sends the token's deletion to
    // /v1/devices, so the empty list rules out both the registration and the removal.
    [](AppUnderTest& signingOut, bool& done) -> QCoro::Task<> {
        co_await signingOut.session().signOut();
        done = true;
    }(*app, signedOut);
    ASSERT_TRUE(app->waitFor([&] { return signedOut; }));
    EXPECT_TRUE(people.backend.received(u"/v1/devices"_s).isEmpty());
}

TEST(NotificationsEndToEnd, TheFirstChatsTabOnTheDesktopRemembersARefusalWithoutAsking) {
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    auto app = people.open();
    ASSERT_TRUE(app->signIn(ann.email, kPassword));
    const std::shared_ptr<KeyValueStore> store = app->container().read(sharedPreferencesProvider);
    // The stored refusal marks the moment the question is settled. Looking for a dialog before
    // that would find none even if one was about to open.
    ASSERT_TRUE(app->waitFor([&] { return store->getString(u"push.permission"_s) == u"denied"_s; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(app->shown(u"rvDialogCard"_s), nullptr);
    EXPECT_EQ(runTask(app->container().read(pushPermissionAccessProvider)->status()), PushAuthorization::denied);
}

TEST(NotificationsEndToEnd, AGrantedFirstRunRequestRegistersTheTokenItBrought) {
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    auto push = std::make_shared<FakePushService>();
    // The device has a token only once the user allowed notifications.
    push->currentToken = std::nullopt;
    // The fake takes over tokenOnGrant as its current token inside requestPermission(), so
    // granted-token can reach the backend only by way of a granted request.
    push->tokenOnGrant = u"granted-token"_s;
    push->grant = true;
    std::vector<Override> overrides;
    overrides.push_back(pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)));
    auto app = people.open(std::move(overrides));
    ASSERT_TRUE(app->signIn(ann.email, kPassword));
    ASSERT_TRUE(app->waitFor([&] { return people.backend.received(u"/v1/devices"_s).size() == 1; }));
    EXPECT_EQ(people.backend.received(u"/v1/devices"_s).first().json().value(u"token"_s).toString(), u"granted-token"_s);
    EXPECT_EQ(push->permissionRequests, 1);
    // The fake's permissionStatus() would still say denied, so the stored word comes from the
    // answer to the request.
    EXPECT_EQ(app->container().read(sharedPreferencesProvider)->getString(u"push.permission"_s), u"granted"_s);
}

TEST(NotificationsEndToEnd, ASignOutGoesOnWhileTheBackendHoldsTheTokensDeletion) {
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    auto push = std::make_shared<FakePushService>();
    std::vector<Override> overrides;
    overrides.push_back(pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)));
    auto app = people.open(std::move(overrides));
    ASSERT_TRUE(app->signIn(ann.email, kPassword));
    ASSERT_TRUE(app->waitFor([&] { return people.backend.received(u"/v1/devices"_s).size() == 1; }));

    // Set after the registration and limited to DELETE, so it is the token's removal at sign-out
    // that is held.
    testbackend::Fault slow = testbackend::Fault::delayed(u"/v1/devices"_s, 10s);
    slow.method = u"DELETE"_s;
    people.backend.failNext(slow);
    bool signedOut = false;
    [](AppUnderTest& signingOut, bool& done) -> QCoro::Task<> {
        co_await signingOut.session().signOut();
        done = true;
    }(*app, signedOut);
    ASSERT_TRUE(app->waitFor([&] { return people.backend.heldAnswers() == 1; }));
    EXPECT_FALSE(signedOut);
    // Three of the ten seconds pass, so the deletion is still unanswered when the sign-out
    // completes: it waits for a while, as signedOut being false shows, but not for the answer.
    people.time->advance(3s);
    ASSERT_TRUE(app->waitFor([&] { return signedOut; }));
    EXPECT_TRUE(app->waitForLocation(u"/sign-in"_s));
}

TEST(NotificationsEndToEnd, ANotificationOpenedBeforeTheSignInOpensItsRoomAfterIt) {
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    const testbackend::SeededUser bo = people.add(u"Bo"_s);
    const qint64 room = people.backend.chatRooms().directRoom(ann.id, bo.id);
    people.backend.chatSockets().postMessage(room, bo.id, u"Are you there?"_s);
    auto push = std::make_shared<FakePushService>();
    std::vector<Override> overrides;
    overrides.push_back(pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)));
    auto app = people.open(std::move(overrides));
    ASSERT_TRUE(app->waitForLocation(u"/sign-in"_s));

    // The payload carries roomId as text, not as a number. The room doesn't open while nobody is
    // signed in, so the target has to be kept through the sign-in.
    emit push->notificationOpened(QJsonObject{{u"type"_s, u"message"_s}, {u"roomId"_s, QString::number(room)}});
    app->settle();
    EXPECT_EQ(app->location(), u"/sign-in"_s);
    app->type(u"email"_s, ann.email);
    app->type(u"password"_s, kPassword);
    ASSERT_TRUE(app->click(u"submit"_s));
    ASSERT_TRUE(app->waitForLocation(roomPage(room)));
}

} // namespace
} // namespace ravolin::test
