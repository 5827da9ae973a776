/*
 * Runs the desktop notification listener against a fake notification service on the session bus
 * and checks which chat messages and calls it announces, with what text, and where a click leads.
 * A frame goes from the test backend through the chat repository to the listener, then through the
 * real D-Bus client to the fake service, which records it. The session state, the repository in
 * use and the app lifecycle are shared with the listener through provider overrides. Tests set up
 * rooms, connect the repository, mount the listener and then post; silence is usually shown by a
 * later event that does get announced.
 */
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_container.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/navigation.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/notifications/desktop_notification_listener.h"
#include "features/notifications/notification_fixtures.h"
#include "features/notifications/system_notifications_provider.h"
#include "host/fake_notification_server.h"
#include "plugins/dbus_system_notifications.h"
#include "support/log_capture.h"

#include <QDBusConnection>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace ravolin::test {
namespace {

// The real client of the notification service, counting the sessions it has opened.
class CountedNotifications final : public SystemNotifications {
public:
    explicit CountedNotifications(std::shared_ptr<DbusSystemNotifications> client) : m_client(std::move(client)) {}

    // The count goes up after the client's own initialize has returned. If that throws, opened
    // stays as it was, so started() can't take a failed session for a running one.
    QCoro::Task<> initialize(TapCallback onTap) override {
        const std::shared_ptr<DbusSystemNotifications> client = m_client;
        co_await client->initialize(std::move(onTap));
        ++opened;
    }
    QCoro::Task<> show(QString key, QString title, QString body, QString payload) override {
        return m_client->show(std::move(key), std::move(title), std::move(body), std::move(payload));
    }
    void closeAll() override { m_client->closeAll(); }

    int opened = 0;

private:
    std::shared_ptr<DbusSystemNotifications> m_client;
};

// The desktop notification listener of a home, over the repository of a user of the
// test backend, showing on a fake notification service that owns the service's name on
// the test bus; the app's lifecycle is the test's.
class DesktopNotifierTest : public ChatRepositoryFixture {
protected:
    void SetUp() override {
        if (!server.hasBus()) {
            GTEST_SKIP() << "no D-Bus session bus here: run under dbus-run-session";
        }
        ASSERT_TRUE(server.isServing()) << "the notification service's name stayed taken";
    }

    ~DesktopNotifierTest() override {
        // The widget tree with its listener goes first, so that settle() runs after its end but
        // while the container, the notification client and the fake server still exist. Leaving it
        // to the member destructors would put settle() before it.
        home.reset();
        time->settle();
    }

    // A direct room of me with a new user of that name.
    qint64 roomWith(const QString& name) {
        const testbackend::SeededUser user =
            backend.addUser(testbackend::NewUser{name.toLower() + u"@example.test"_s, {}, name});
        users.insert(name, user.id);
        return backend.chatRooms().directRoom(me.id, user.id);
    }

    // The home with its listener, the signed-in user being userId with repository, the
    // app reported in state (nothing reported when none); waits until the notifier has
    // started its session.
    void mount(std::optional<AppLifecycleState> state, std::shared_ptr<ChatRepository> userRepository, qint64 userId) {
        build(state, std::move(userRepository), userId);
        ASSERT_TRUE(started(1));
    }

    // Mounts without waiting for a session, for the test whose service is absent. The order
    // counts: lifecycle, preferences and session are in place before the listener is constructed,
    // so it finds them at its start.
    void build(std::optional<AppLifecycleState> state, std::shared_ptr<ChatRepository> userRepository, qint64 userId) {
        if (state) {
            lifecycle->report(*state);
        }
        preferences = std::make_shared<KeyValueStore>(dir.filePath(u"preferences.json"_s));
        // Stored before the container exists and for all tests that mount, so each message
        // notification they expect also shows that this switch doesn't hold it back.
        runTask(preferences->setBool(u"settings.notifications.messages"_s, false));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sessionControllerProvider.overrideWith([] { return std::make_unique<ScriptedSession>(); }),
            appLifecycleProvider.overrideWithValue(lifecycle),
            chatRepositoryProvider.overrideWith([this](Ref& ref) {
                // Watching the session makes this provider run again when the session state
                // changes, and it then hands out what shown holds at that moment. Without the
                // watch the first repository would stay in use after a change of user.
                ref.watch(sessionControllerProvider);
                return shown;
            }),
            systemNotificationsProvider.overrideWithValue(std::static_pointer_cast<SystemNotifications>(notifications)),
            navigationProvider.overrideWithValue(Navigation{[this](const QString& location) { navigated << location; },
                                                            [this](const QString& location) { navigated << location; }}),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            sharedPreferencesProvider.overrideWithValue(preferences),
        });
        signInAs(userId, std::move(userRepository));
        home = std::make_unique<QWidget>();
        scope = new LocalizationsScope(home.get(), appLocalizationsDelegate.load(u"en"_s));
        new DesktopNotificationListener(*container, home.get());
    }

    void signInAs(qint64 userId, std::shared_ptr<ChatRepository> userRepository) {
        // shown must change before the session state does: the new state triggers the provider
        // that reads it, and in the other order it could hand the new user the old repository.
        shown = std::move(userRepository);
        SignedIn state;
        state.account.id = userId;
        container->read(sessionControllerProvider.notifier()).setState(state);
        time->settle();
    }

    // Drops the repository from the provider without disposing it; a test that made one of its own
    // has to dispose it afterwards.
    void signOut() {
        shown = nullptr;
        container->read(sessionControllerProvider.notifier()).setState(SignedOut{});
        time->settle();
    }

    // Waits until the notifiers have opened count sessions, and the last has subscribed.
    bool started(int count) {
        const bool opened = waitFor([&] { return notifications->opened >= count; });
        time->settle();
        return opened;
    }

    // Waits until count notifications were shown, and the client has heard their ids.
    bool sent(int count) {
        // At least count is enough here, so an extra notification passes unnoticed. A test that
        // claims silence therefore also compares titles() or the size of received.
        const bool received = waitFor([&] { return server.received.size() >= count; });
        const bool answered = server.deliveredTo(QDBusConnection::sessionBus());
        time->settle();
        return received && answered;
    }
    QStringList titles() const {
        QStringList all;
        for (const FakeNotificationServer::Notification& notification : server.received) {
            all << notification.summary;
        }
        return all;
    }
    void post(qint64 roomId, qint64 senderId, const QString& text) { backend.chatSockets().postMessage(roomId, senderId, text); }

    FakeNotificationServer server;
    int raised = 0;
    // Read in build(), so a test may put another client here before that call. raised counts the
    // calls of the client's callback.
    std::shared_ptr<CountedNotifications> notifications =
        std::make_shared<CountedNotifications>(std::make_shared<DbusSystemNotifications>([this] { ++raised; }));
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    std::shared_ptr<KeyValueStore> preferences;
    std::shared_ptr<ChatRepository> shown;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> home;
    LocalizationsScope* scope = nullptr;
    QStringList navigated;
    QHash<QString, qint64> users;
};

TEST_F(DesktopNotifierTest, InFrontOnlyTheOpenRoomIsSilentAndAClickOpensTheRoom) {
    const qint64 open = roomWith(u"Ann"_s);
    const qint64 other = roomWith(u"Cy"_s);
    connectAndSync();
    // The messages switch is off: it filters only the activity list.
    mount(AppLifecycleState::resumed, repository, me.id);
    repository->setOpenRoom(open);

    post(open, users[u"Ann"_s], u"seen on screen"_s);
    post(other, users[u"Cy"_s], u"elsewhere"_s);
    ASSERT_TRUE(sent(1));
    EXPECT_EQ(server.received.last().summary, u"Cy"_s);
    EXPECT_EQ(server.received.last().body, u"elsewhere"_s);

    // Behind another window the open room is not being read.
    lifecycle->report(AppLifecycleState::inactive);
    post(open, users[u"Ann"_s], u"while away"_s);
    ASSERT_TRUE(sent(2));
    // Comparing the whole list also covers the first message: had it been announced, Ann would
    // stand here twice.
    EXPECT_EQ(titles(), (QStringList{u"Cy"_s, u"Ann"_s}));
    EXPECT_EQ(server.received.last().body, u"while away"_s);

    server.click(server.received.last().id);
    ASSERT_TRUE(waitFor([&] { return !navigated.isEmpty(); }));
    EXPECT_EQ(navigated, QStringList{u"/home/chats/room?id="_s + QString::number(open)});
    EXPECT_EQ(raised, 1);
}

// The word "forever" and a time still ahead mute the room; a time already past and a text that is
// no time leave it audible.
TEST_F(DesktopNotifierTest, AMutedRoomIsSilentUntilItsMuteEnds) {
    // Now is 2026-01-01 12:00 UTC.
    const struct {
        QString peer;
        QString mutedUntil;
        bool shows;
    } cases[] = {
        {u"Forever"_s, u"forever"_s, false},
        {u"Tomorrow"_s, u"2026-01-02T00:00:00Z"_s, false},
        {u"Yesterday"_s, u"2025-12-31T00:00:00Z"_s, true},
        {u"Garbled"_s, u"soon"_s, true},
    };
    QList<qint64> rooms;
    for (const auto& each : cases) {
        rooms << roomWith(each.peer);
        backend.chatRooms().setMutedUntil(rooms.last(), me.id, each.mutedUntil);
    }
    connectAndSync();
    mount(AppLifecycleState::inactive, repository, me.id);

    QStringList expected;
    // Traced through the cases, Forever and Tomorrow add nothing and expected becomes Yesterday,
    // Garbled, so two notifications are awaited. A new silent case has to go before the last one
    // that shows, or nothing later would prove its silence.
    for (int i = 0; i < rooms.size(); ++i) {
        post(rooms[i], users[cases[i].peer], u"hello"_s);
        if (cases[i].shows) {
            expected << cases[i].peer;
        }
    }
    ASSERT_TRUE(sent(expected.size()));
    // The last room shows: every room before it was decided by then.
    EXPECT_EQ(titles(), expected);
}

TEST_F(DesktopNotifierTest, OwnSystemAndCaughtUpMessagesAreSilent) {
    const qint64 group = backend.chatRooms().createGroup(u"Crew"_s, peer.id, {me.id, peer.id});
    connectAndSync();
    mount(std::nullopt, repository, me.id);
    lifecycle->report(AppLifecycleState::hidden);

    post(directRoom, me.id, u"from my phone"_s);
    backend.chatSockets().postSystemLine(group, peer.id, u"renamed"_s, {});
    // Missed while offline: it comes with the catch-up, not as an event.
    repository->pause();
    ASSERT_TRUE(waitFor([&] { return repository->connectionState() == ChatConnectionState::offline; }));
    post(directRoom, peer.id, u"while offline"_s);
    repository->resume();
    // The catch-up must be stored before the next post. Otherwise the live message could arrive
    // within the catch-up and be silent as well, and the wait for a notification would fail.
    ASSERT_TRUE(waitFor([&] { return repository->isOnline() && storedSeqs(directRoom) == serverSeqs(directRoom); }));

    post(directRoom, peer.id, u"live"_s);
    ASSERT_TRUE(sent(1));
    // sent(1) accepts more than one, so the exact size is what shows that the own message, the
    // system line and the missed message stayed silent.
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_EQ(server.received.last().body, u"live"_s);
}

TEST_F(DesktopNotifierTest, ACallRingsOnlyInTheBackgroundForMeAsTheCallee) {
    connectAndSync();
    mount(AppLifecycleState::resumed, repository, me.id);
    const std::shared_ptr<ApiClient> caller = signedInClient(peer.id, std::make_shared<MemorySecureStore>());
    const auto ring = [&](const QString& kind) {
        const QJsonObject call = runTask(caller->post(u"/v1/calls"_s, QJsonObject{{u"roomId"_s, directRoom}, {u"kind"_s, kind}}));
        return call.value(u"call"_s).toObject().value(u"id"_s).toString();
    };
    const auto hangUp = [&](const QString& callId) { runTask(caller->post(u"/v1/calls/"_s + callId + u"/hangup"_s)); };

    const QString inFront = ring(u"VIDEO"_s);
    // The ring has to reach me while the app is still in front. Reporting inactive before its
    // frame came would turn it into a background call and add a notification.
    ASSERT_TRUE(waitFor([&] { return !callFrames.isEmpty(); }));
    hangUp(inFront);
    lifecycle->report(AppLifecycleState::inactive);

    // A ring for the caller's other devices, a late frame of an answered call and a group
    // ring: none is a call ringing for me.
    const auto frame = [&](const QString& type, qint64 callee, const QString& state) {
        // The id is put together from type and state, so the three frames carry different ones,
        // such as c-call.ringingRINGING and c-call.ringingACTIVE, and none can be passed over as a
        // repeat of another.
        return QJsonObject{{u"type"_s, type},
                           {u"call"_s, QJsonObject{{u"id"_s, u"c-"_s + type + state}, {u"roomId"_s, directRoom},
                                                   {u"callerId"_s, peer.id}, {u"calleeId"_s, callee},
                                                   {u"kind"_s, u"VOICE"_s}, {u"state"_s, state}}}};
    };
    // Each differs from a valid ring in one respect: the first in its callee, the second in its
    // state, the third in its type. They are VOICE, so one announced in place of the real ring
    // would fail the check for "Video call".
    backend.chatSockets().sendToUser(me.id, frame(u"call.ringing"_s, peer.id, u"RINGING"_s));
    backend.chatSockets().sendToUser(me.id, frame(u"call.ringing"_s, me.id, u"ACTIVE"_s));
    backend.chatSockets().sendToUser(me.id, frame(u"call.group.ring"_s, me.id, u"RINGING"_s));
    const QString video = ring(u"VIDEO"_s);
    ASSERT_TRUE(sent(1));
    EXPECT_EQ(server.received.last().summary, u"Bo"_s);
    EXPECT_EQ(server.received.last().body, u"Video call"_s);
    hangUp(video);

    // The next ring of the room, in Mongolian, replaces it.
    scope->setTexts(appLocalizationsDelegate.load(u"mn"_s));
    ring(u"VOICE"_s);
    ASSERT_TRUE(sent(2));
    EXPECT_EQ(server.received.last().body, u"Дуут дуудлага"_s);
    EXPECT_EQ(server.received.last().replacesId, server.received.first().id);
    EXPECT_EQ(server.shown.size(), 1);
}

TEST_F(DesktopNotifierTest, EachRoomHasOneMessageAndOneCallNotificationWhateverItsNumber) {
    // Rooms whose numbers an id made of the room's number and a call's offset would
    // confuse: 2^30 + 5 for a message, 5 for a call.
    const qint64 big = (qint64(1) << 30) + 5;
    // With 2^30 as the offset for calls, the message of room 1073741829 and the call of room 5
    // would both get 1073741829 and replace one another.
    const qint64 small = 5;
    // These rooms are put straight into the local store and aren't created on the backend, which
    // is why their frames are written out below instead of going through post().
    for (const qint64 id : {big, small}) {
        ChatRoom room;
        room.id = id;
        room.peer = ChatPeer{peer.id, u"Bo"_s};
        runTask(store->upsertRoom(room));
    }
    connectAndSync();
    mount(AppLifecycleState::hidden, repository, me.id);

    post(directRoom, peer.id, u"one"_s);
    post(directRoom, peer.id, u"two"_s);
    ASSERT_TRUE(sent(2));
    EXPECT_EQ(server.received.at(1).replacesId, server.received.at(0).id);

    backend.chatSockets().sendToUser(
        me.id, QJsonObject{{u"type"_s, u"message"_s}, {u"roomId"_s, big}, {u"id"_s, u"m-big"_s}, {u"seq"_s, 1},
                           {u"senderId"_s, peer.id}, {u"clientId"_s, u"c-big"_s}, {u"kind"_s, u"TEXT"_s},
                           {u"system"_s, QJsonValue::Null}, {u"text"_s, u"big room"_s}, {u"media"_s, QJsonArray()},
                           {u"replyTo"_s, QJsonValue::Null}, {u"mentions"_s, QJsonArray()}, {u"deleted"_s, false},
                           {u"createdAt"_s, u"2026-01-01T12:00:00Z"_s}});
    backend.chatSockets().sendToUser(
        me.id, QJsonObject{{u"type"_s, u"call.ringing"_s},
                           {u"call"_s, QJsonObject{{u"id"_s, u"c-5"_s}, {u"roomId"_s, small}, {u"callerId"_s, peer.id},
                                                   {u"calleeId"_s, me.id}, {u"kind"_s, u"VOICE"_s}, {u"state"_s, u"RINGING"_s}}}});
    // Four counts the requests so far: one, two, big room and the call. Three stay shown, because
    // two replaced one; a clash of ids between the other rooms would leave fewer.
    ASSERT_TRUE(sent(4));
    QStringList bodies;
    for (const FakeNotificationServer::Notification& notification : server.shown) {
        bodies << notification.body;
    }
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{u"Voice call"_s, u"big room"_s, u"two"_s}));
}

TEST_F(DesktopNotifierTest, SigningOutWithdrawsTheNotificationsAndTheNextUserGetsItsOwn) {
    connectAndSync();
    mount(AppLifecycleState::inactive, repository, me.id);
    post(directRoom, peer.id, u"before sign-out"_s);
    ASSERT_TRUE(sent(1));
    const uint before = server.received.last().id;

    signOut();
    ASSERT_TRUE(waitFor([&] { return server.shown.isEmpty(); }));
    EXPECT_EQ(server.closeRequests, QList<uint>{before});
    // The click comes for an id that is already withdrawn. Waiting until it has been delivered
    // gives the empty navigated a meaning; checked earlier, it would be empty in any case.
    server.click(before);
    ASSERT_TRUE(server.deliveredTo(QDBusConnection::sessionBus()));
    EXPECT_TRUE(navigated.isEmpty());

    // Bo signs in on this desktop, and I call Bo.
    QDir(dir.path()).mkpath(u"bo_outbox"_s);
    const std::shared_ptr<ChatStore> boStore = runTask(ChatStore::open(holder, peer.id, dir.filePath(u"bo_outbox"_s)));
    const std::shared_ptr<ApiClient> boClient = signedInClient(peer.id, std::make_shared<MemorySecureStore>());
    const std::shared_ptr<ChatRepository> bo = makeRepository(peer.id, boClient, boStore, dir.filePath(u"bo_outbox"_s));
    bo->resume();
    ASSERT_TRUE(waitFor([&] { return bo->isOnline() && !bo->rooms().isEmpty(); }));
    signInAs(peer.id, bo);
    ASSERT_TRUE(started(2));
    runTask(client->post(u"/v1/calls"_s, QJsonObject{{u"roomId"_s, directRoom}, {u"kind"_s, u"VOICE"_s}}));
    ASSERT_TRUE(sent(2));
    EXPECT_EQ(server.received.last().summary, u"Me"_s);
    EXPECT_EQ(server.received.last().body, u"Voice call"_s);

    // Signing out takes Bo's repository out of the provider first; then it is disposed, and the
    // store it was made with is closed last, when the repository no longer needs it.
    signOut();
    runTask(bo->dispose().wait());
    runTask(boStore->close());
}

TEST_F(DesktopNotifierTest, WithoutAServiceTheFailureIsLoggedAndTheChatsGoOn) {
    // A name no process on the bus owns.
    notifications = std::make_shared<CountedNotifications>(
        std::make_shared<DbusSystemNotifications>([] {}, u"org.ravolin.test.AbsentNotifications"_s));
    LogCapture log;
    connectAndSync();
    // build() and not mount(): initialize fails here, opened stays 0, and mount() would fail on
    // its wait.
    build(AppLifecycleState::inactive, repository, me.id);

    ASSERT_TRUE(waitFor([&] { return log.contains(u"desktop notifications not started (SystemNotificationsError)"_s); }));
    post(directRoom, peer.id, u"still stored"_s);
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom) == serverSeqs(directRoom) && !incoming.isEmpty(); }));
}

} // namespace
} // namespace ravolin::test
