// Two apps on the test backend and one fake time. Ann's window opened behind another and
// was never active; Bo writes to her and calls. She gets a notification of each (when the
// machine has a session bus), a click opens the room; the call rings out unanswered, and
// her chats header's bell counts the chat and the missed call. While he rings again no
// missed call can be called back. "Mark all read" in the panel reads the chats on the
// server and keeps the calls' mark.
#include "app/router/app_router.h"
#include "chat/chat_rooms.h"
#include "core/settings/settings_providers.h"
#include "core/ui/app_lifecycle.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_providers.h"
#include "e2e/app_under_test.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/notifications/activity_bell.h"
#include "features/notifications/missed_call_read_marks.h"
#include "features/notifications/notifications_bell_button.h"
#include "features/notifications/notifications_panel.h"
#include "features/notifications/system_notifications_provider.h"
#include "host/fake_notification_server.h"
#include "plugins/dbus_system_notifications.h"
#include "support/wait_until.h"

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace ravolin::test {
namespace {

const QString kPassword = u"harbour7light"_s;

class ActivityEndToEnd : public ::testing::Test {
protected:
    ActivityEndToEnd() { backend.start(); }

    std::unique_ptr<AppUnderTest> open(std::vector<Override> overrides = {}) {
        AppUnderTest::Options options;
        options.sharedBackend = &backend;
        options.sharedTime = time;
        options.ownChatFolders = true;
        options.size = QSize(900, 760);
        options.overrides = std::move(overrides);
        return std::make_unique<AppUnderTest>(std::move(options));
    }

    // Moves fake time on in small steps, so that both sockets answer their pings.
    void pass(std::chrono::milliseconds span) {
        for (std::chrono::milliseconds done{0}; done < span; done += 2s) {
            time->advance(2s);
            annApp->waitFor([] { return true; });
            boApp->waitFor([] { return true; });
        }
    }

    QString roomPage() const { return u"/home/chats/room?id="_s + QString::number(room); }

    CallPhase callPhase() { return annApp->container().read(callControllerProvider)->phase(); }

    int bellCount() {
        for (ActivityBell* bell : annApp->window().findChildren<ActivityBell*>(u"chatsNotifications"_s)) {
            if (bell->isVisible()) {
                return bell->button()->count();
            }
        }
        return -1;
    }

    // The items' keys, a missed call's without the id when it is not given.
    static QStringList activityKeys(const QList<ActivityItem>& items, bool callIds = true) {
        QStringList keys;
        for (const ActivityItem& item : items) {
            keys << (callIds || item.kind != AppNotificationKind::missedCall ? activityItemKey(item) : u"call-"_s);
        }
        return keys;
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    qint64 room = 0;
    std::unique_ptr<AppUnderTest> annApp;
    std::unique_ptr<AppUnderTest> boApp;
};

TEST_F(ActivityEndToEnd, AMessageAndAMissedCallNotifyAndCountAndMarkAllReadReadsThem) {
    FakeNotificationServer server;
    const bool notifying = server.hasBus() && server.isServing();
    const testbackend::SeededUser ann = backend.addSignInUser({u"ann@example.test"_s, kPassword, u"Ann"_s});
    const testbackend::SeededUser bo = backend.addSignInUser({u"bo@example.test"_s, kPassword, u"Bo"_s});
    room = backend.chatRooms().directRoom(ann.id, bo.id);

    auto lifecycle = std::make_shared<AppLifecycle>();
    lifecycle->report(AppLifecycleState::inactive);
    int raised = 0;
    std::vector<Override> annOverrides;
    annOverrides.push_back(appLifecycleProvider.overrideWithValue(lifecycle));
    if (notifying) {
        auto notifications = std::make_shared<DbusSystemNotifications>([&raised] { ++raised; });
        annOverrides.push_back(
            systemNotificationsProvider.overrideWithValue(std::static_pointer_cast<SystemNotifications>(notifications)));
    }
    annApp = open(std::move(annOverrides));
    ASSERT_TRUE(annApp->signIn(ann.email, kPassword));
    ASSERT_TRUE(annApp->waitFor([&] {
        const std::shared_ptr<ChatRepository> repository = annApp->container().read(chatRepositoryProvider);
        return repository && repository->isOnline() && (!notifying || server.capabilityReads > 0);
    }));
    boApp = open();
    ASSERT_TRUE(boApp->signIn(bo.email, kPassword));

    // Bo writes from his room, then calls.
    boApp->router().go(roomPage());
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown<QPlainTextEdit>(u"messageField"_s) != nullptr; }));
    auto* field = boApp->shown<QPlainTextEdit>(u"messageField"_s);
    field->setFocus();
    QTest::keyClicks(field, u"Are you there?"_s);
    ASSERT_TRUE(boApp->click(u"send"_s));
    ASSERT_TRUE(annApp->waitFor([&] { return bellCount() == 1; })) << bellCount();

    const std::shared_ptr<ApiClient> boApi = boApp->container().read(apiClientProvider);
    bool rang = false;
    [](std::shared_ptr<ApiClient> api, qint64 roomId, bool& done) -> QCoro::Task<> {
        co_await api->post(u"/v1/calls"_s, QJsonObject{{u"roomId"_s, roomId}, {u"kind"_s, u"VOICE"_s}});
        done = true;
    }(boApi, room, rang);
    ASSERT_TRUE(boApp->waitFor([&] { return rang; }));
    if (notifying) {
        ASSERT_TRUE(annApp->waitFor([&] { return server.received.size() == 2; }));
        EXPECT_EQ(server.received.first().body, u"Are you there?"_s);
        EXPECT_EQ(server.received.last().body, u"Voice call"_s);
        server.click(server.received.first().id);
        ASSERT_TRUE(annApp->waitForLocation(roomPage()));
        EXPECT_EQ(raised, 1);
        annApp->router().go(u"/home/chats"_s);
        ASSERT_TRUE(annApp->waitForLocation(u"/home/chats"_s));
    }

    // Nobody answers: the backend ends the call missed, and the list of missed calls is
    // read again.
    pass(62s);
    ASSERT_TRUE(annApp->waitFor([&] { return callPhase() == CallPhase::ended; }));
    pass(kEndedViewAccessible);
    ASSERT_TRUE(annApp->waitFor([&] { return annApp->shown(u"incomingCall"_s) == nullptr && annApp->shown(u"callScreen"_s) == nullptr; }));
    ASSERT_TRUE(annApp->waitFor([&] { return bellCount() == 2; })) << bellCount();
    annApp->screenshot(u"activity-e2e-bell"_s);

    ASSERT_TRUE(annApp->click(u"notificationsBellButton"_s));
    ASSERT_TRUE(annApp->waitForLocation(u"/home/notifications"_s));
    ASSERT_TRUE(annApp->waitFor([&] { return annApp->shown(u"notificationsPanel"_s) != nullptr; }));
    auto* panel = annApp->shown<NotificationsPanel>(u"notificationsPanel"_s);
    ASSERT_TRUE(annApp->waitFor([&] { return panel->items().size() == 2; }));
    // The room's last message tells of the call's end, which came after the call began.
    ASSERT_EQ(activityKeys(panel->items(), false), (QStringList{u"chat-"_s + QString::number(room), u"call-"_s}));
    annApp->screenshot(u"activity-e2e-panel"_s);
    const QString missedId = panel->items()[1].call->call.id;
    // The panel's call-back button, also while a ringing call covers the panel.
    const auto callBack = [&] { return panel->findChild<QWidget*>(u"notificationCallBack-"_s + missedId); };
    ASSERT_NE(callBack(), nullptr);
    EXPECT_TRUE(callBack()->isEnabled());

    // While Bo rings again no missed call can be called back; his giving up is one more
    // missed call.
    QString againId;
    [](std::shared_ptr<ApiClient> api, qint64 roomId, QString& id) -> QCoro::Task<> {
        const QJsonObject answer = co_await api->post(u"/v1/calls"_s, QJsonObject{{u"roomId"_s, roomId}, {u"kind"_s, u"VIDEO"_s}});
        id = answer.value(u"call"_s).toObject().value(u"id"_s).toString();
    }(boApi, room, againId);
    ASSERT_TRUE(annApp->waitFor([&] { return !againId.isEmpty() && callBack() && !callBack()->isEnabled(); }));
    bool cancelled = false;
    [](std::shared_ptr<ApiClient> api, QString id, bool& done) -> QCoro::Task<> {
        co_await api->post(u"/v1/calls/"_s + id + u"/hangup"_s);
        done = true;
    }(boApi, againId, cancelled);
    ASSERT_TRUE(boApp->waitFor([&] { return cancelled; }));
    ASSERT_TRUE(annApp->waitFor([&] { return callPhase() == CallPhase::ended; }));
    pass(kEndedViewAccessible);
    ASSERT_TRUE(annApp->waitFor([&] { return panel->items().size() == 3; }));
    ASSERT_TRUE(annApp->waitFor([&] { return callBack() && callBack()->isEnabled(); }));
    ASSERT_TRUE(annApp->waitFor([&] { return annApp->shown(u"incomingCall"_s) == nullptr && annApp->shown(u"callScreen"_s) == nullptr; }));
    EXPECT_EQ(activityKeys(panel->items()), (QStringList{u"chat-"_s + QString::number(room), u"call-"_s + againId,
                                                         u"call-"_s + missedId}));

    ASSERT_TRUE(annApp->click(u"markAllRead"_s));
    ASSERT_TRUE(annApp->waitFor([&] { return annApp->shown(u"notificationsEmpty"_s) != nullptr; }));
    EXPECT_EQ(backend.received(u"/v1/chats/read-all"_s).size(), 1);
    EXPECT_EQ(backend.received(u"/v1/chats/read-all"_s).first().method, u"POST"_s);
    const std::shared_ptr<KeyValueStore> store = annApp->container().read(sharedPreferencesProvider);
    EXPECT_TRUE(store->getString(MissedCallReadMarks::kAllReadAtKey).has_value());
    EXPECT_TRUE(store->getString(MissedCallReadMarks::kAllReadAtKey)->endsWith(u'Z'));
}

} // namespace
} // namespace ravolin::test
