/*
 * Drives the desktop notification client over a real session bus against a fake service on the
 * same thread. A typical test shows notifications, looks at what the fake recorded, then has it
 * send clicks and checks the taps and window raises that follow. Signals arrive only while the
 * event loop runs, so an expected tap is waited for, and a missing one is checked only after
 * letTheBusDeliver(). The client must be initialized before it shows anything, and show() throws
 * once closeAll() has ended the session.
 */
#include "core/async/run_task.h"
#include "host/fake_notification_server.h"
#include "main_window.h"
#include "plugins/dbus_system_notifications.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <gtest/gtest.h>
#include <memory>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// A name no process on the bus owns.
const QString kAbsentService = QStringLiteral("org.ravolin.test.AbsentNotifications");

// The client on the shared session bus, a fake service owning the name on a connection
// of its own, and what the client's clicks did.
class DbusNotificationsTest : public ::testing::Test {
protected:
    // A machine without a bus skips the test, but a service name that is still taken after the
    // fake's 90 seconds of waiting is a failure.
    void SetUp() override {
        if (!server->hasBus()) {
            GTEST_SKIP() << "no D-Bus session bus here: run under dbus-run-session";
        }
        ASSERT_TRUE(server->isServing()) << "the notification service's name stayed taken";
    }

    void initialize() {
        runTask(client->initialize([this](const QString& payload) { taps << payload; }));
    }
    // When this returns, the service has recorded the call. lastId() relies on that, as it reads
    // the last entry of a list that must not be empty.
    void show(const QString& key, const QString& body = QStringLiteral("Hello"), const QString& payload = QStringLiteral("/p")) {
        runTask(client->show(key, QStringLiteral("Bo"), body, payload));
    }
    // The id the server gave the notification shown last.
    uint lastId() const { return server->received.last().id; }
    // Lets what the service and the forger sent reach the client.
    void letTheBusDeliver() { ASSERT_TRUE(server->deliveredTo(QDBusConnection::sessionBus())); }

    // Members are destroyed in reverse order, so the fixture lets go of the client before the
    // counter and list its callbacks write to, and before the server.
    std::unique_ptr<FakeNotificationServer> server = std::make_unique<FakeNotificationServer>();
    int raised = 0;
    QStringList taps;
    std::shared_ptr<DbusSystemNotifications> client = std::make_shared<DbusSystemNotifications>([this] { ++raised; });
};

TEST_F(DbusNotificationsTest, ShowsWithTheDefaultActionAndReplacesByKeyOnly) {
    initialize();
    show(QStringLiteral("message:5"), QStringLiteral("first"));
    const uint first = lastId();
    show(QStringLiteral("message:5"), QStringLiteral("second"));
    EXPECT_EQ(server->received.last().replacesId, first);
    // A message of room 2^30 + 5 and a call of room 5: ids that the rooms' numbers could
    // confuse, keys that cannot.
    show(QStringLiteral("message:1073741829"), QStringLiteral("big room"));
    show(QStringLiteral("call:5"), QStringLiteral("Voice call"));

    // Four calls leave three notifications: the second took over the id of the first, and the
    // other two got new ones.
    ASSERT_EQ(server->shown.size(), 3);
    EXPECT_EQ(server->shown.value(first).body, QStringLiteral("second"));
    EXPECT_EQ(server->received.last().appName, QStringLiteral("Ravolin"));
    // Actions travel as pairs of key and label: "default" stands for a click on the notification
    // itself, here with an empty label.
    EXPECT_EQ(server->received.last().actions, (QStringList{QStringLiteral("default"), QString()}));
    // Index 2 is the big room's call. Zero asks for a new notification, so its key was not
    // confused with message:5, whose room number equals its low 30 bits.
    EXPECT_EQ(server->received.at(2).replacesId, 0u);
}

TEST_F(DbusNotificationsTest, EscapesBodiesOnlyForServicesThatReadMarkup) {
    const QString peerText = QStringLiteral("<b>5 > 3</b> & <a href=\"x\">");
    // A service without body-markup would display the escapes literally, so there the text must
    // arrive unchanged. With it, the peer's angle brackets, ampersand and quotes must not be read
    // as tags.
    const struct {
        QStringList capabilities;
        QString body;
    } cases[] = {
        {{QStringLiteral("actions"), QStringLiteral("body")}, peerText},
        {{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("&lt;b&gt;5 &gt; 3&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;")},
    };
    for (const auto& each : cases) {
        // The old fake has to go first. Assigning the new one directly would construct it while
        // the old one still owned the name, and its constructor would wait in the queue for it.
        server.reset();
        server = std::make_unique<FakeNotificationServer>(each.capabilities);
        ASSERT_TRUE(server->isServing());
        initialize();
        show(QStringLiteral("message:1"), peerText);
        EXPECT_EQ(server->received.last().body, each.body) << each.capabilities.join(u' ').toStdString();
        EXPECT_EQ(server->received.last().summary, QStringLiteral("Bo")) << "a title is never markup";
    }
}

TEST_F(DbusNotificationsTest, AClickOpensThePayloadAndRaisesTheWindowOnlyFromTheOwnerForALiveId) {
    initialize();
    show(QStringLiteral("message:1"), QStringLiteral("a"), QStringLiteral("/home/chats/room?id=1"));
    const uint one = lastId();
    show(QStringLiteral("message:2"), QStringLiteral("b"), QStringLiteral("/home/chats/room?id=2"));
    const uint two = lastId();

    server->forgeClick(one);
    // The fake closes a notification on a click with whatever action, so one is gone after this
    // and the real click below uses two.
    server->click(one, QStringLiteral("other-action"));
    server->click(12345);
    letTheBusDeliver();
    EXPECT_TRUE(taps.isEmpty()) << "a forged click, another action and an unknown id lead nowhere";
    EXPECT_EQ(raised, 0);

    server->click(two);
    ASSERT_TRUE(waitUntil([&] { return !taps.isEmpty(); }));
    EXPECT_EQ(taps, QStringList{QStringLiteral("/home/chats/room?id=2")});
    EXPECT_EQ(raised, 1);

    // The service closed it after the click: a second click of it is stale.
    server->click(two);
    letTheBusDeliver();
    EXPECT_EQ(taps.size(), 1);
}

TEST_F(DbusNotificationsTest, ClosingTheSessionWithdrawsItsNotificationsAndTheirClicksReachNobody) {
    initialize();
    show(QStringLiteral("message:1"));
    const uint one = lastId();
    show(QStringLiteral("call:1"));
    const uint two = lastId();

    client->closeAll();
    // closeAll() does not wait for the service, which handles the close calls only when this
    // thread's event loop runs.
    ASSERT_TRUE(waitUntil([&] { return server->shown.isEmpty(); }));
    // Compared as sets, so the order in which the two are closed does not matter.
    EXPECT_EQ(QSet<uint>(server->closeRequests.cbegin(), server->closeRequests.cend()), (QSet<uint>{one, two}));
    EXPECT_THROW(show(QStringLiteral("message:1")), StateError);

    // The next session (the next user's) does not hear the clicks of the last one.
    initialize();
    // The fake no longer shows this id but sends ActionInvoked all the same, like a click that was
    // still on its way when the session ended.
    server->click(one);
    letTheBusDeliver();
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_EQ(raised, 0);
}

TEST_F(DbusNotificationsTest, ASessionEndedWhileItStartsNeverOpens) {
    // A QCoro task runs at once up to its first suspension, so closeAll() falls into the middle of
    // the start. Finishing the task must then throw instead of opening the closed session.
    QCoro::Task<> starting = client->initialize([this](const QString& payload) { taps << payload; });
    client->closeAll();
    EXPECT_THROW(runTask(std::move(starting)), SystemNotificationsError);
    EXPECT_THROW(show(QStringLiteral("message:1")), StateError);
}

TEST_F(DbusNotificationsTest, ANewServiceKnowsNoneOfTheOldIdsAndIsAskedWhatItReads) {
    initialize();
    show(QStringLiteral("message:1"));
    const uint old = lastId();

    QString owner;
    QDBusServiceWatcher watch(DbusSystemNotifications::kService, QDBusConnection::sessionBus(),
                              QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&watch, &QDBusServiceWatcher::serviceOwnerChanged,
                     [&owner](const QString&, const QString&, const QString& newOwner) { owner = newOwner; });
    server.reset();
    // Unlike the first service this one reads markup, so an unescaped <i> below would reveal that
    // the client had kept the old capabilities.
    server = std::make_unique<FakeNotificationServer>(
        QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server->isServing());
    // The client hears of the new owner from the same message as this watch.
    ASSERT_TRUE(waitUntil([&] { return owner == server->uniqueName(); }));
    // The watch may have heard first; whatever is still posted for the client is handled here,
    // before the click.
    QCoreApplication::sendPostedEvents();
    // Its ids start again at 1: the old id now names a notification of the new service.
    server->click(old);
    show(QStringLiteral("message:1"), QStringLiteral("<i>"));
    // The counter belongs to the new fake and began at 0, so one read means that the client asked
    // again.
    EXPECT_EQ(server->capabilityReads, 1);
    EXPECT_EQ(server->received.last().replacesId, 0u);
    EXPECT_EQ(server->received.last().body, QStringLiteral("&lt;i&gt;"));
    letTheBusDeliver();
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(DbusNotificationsTest, TheWindowsNotificationsBringItToTheFrontWhenClicked) {
    MainWindow window;
    // This is the window's own plugin, not the fixture's client, so a click has to act on the real
    // window.
    const std::shared_ptr<SystemNotifications> registered = window.plugins().find<SystemNotifications>();
    ASSERT_NE(registered, nullptr);
    window.showMinimized();
    runTask(registered->initialize([this](const QString& payload) { taps << payload; }));
    runTask(registered->show(QStringLiteral("message:3"), QStringLiteral("Bo"), QStringLiteral("Hi"), QStringLiteral("/room")));
    server->click(lastId());
    ASSERT_TRUE(waitUntil([&] { return !taps.isEmpty(); }));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    registered->closeAll();
}

TEST_F(DbusNotificationsTest, WithoutAServiceTheStartFails) {
    // The fixture's fake still serves the usual name, so this client is given one that nobody
    // owns.
    DbusSystemNotifications absent([] {}, kAbsentService);
    EXPECT_THROW(runTask(absent.initialize([](const QString&) {})), SystemNotificationsError);
    // A failed start opens no session, so show() throws the same StateError as after closeAll().
    EXPECT_THROW(runTask(absent.show(QStringLiteral("message:1"), QStringLiteral("Bo"), QString(), QString())), StateError);
}

} // namespace
