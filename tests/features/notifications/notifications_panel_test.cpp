// The notifications panel and the bells over a real chat repository on the test backend
// and real read marks in a settings file: the count row and the bells, when "Mark all
// read" is offered and what it does (also when the chats' request fails), the call-back
// buttons around calls, opening items, the settings row by width, and screenshots of the
// panel as page and card, full and empty, in both themes and languages.
#include "features/chat/chat_repository_fixture.h"

#include "core/async/microtask.h"
#include "core/async/time_providers.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations_scope.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "core/ui/navigation.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "core/ui/unread_badge.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/call_providers.h"
#include "features/calls/missed_calls.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/media/media_cache_manager.h"
#include "features/notifications/activity_bell.h"
#include "features/notifications/missed_call_read_marks.h"
#include "features/notifications/notifications_bell_button.h"
#include "features/notifications/notifications_panel.h"
#include "features/people/people_api.h"
#include "support/app_look.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

class SignedInAsMe final : public SessionController {
public:
    explicit SignedInAsMe(qint64 id) : m_id(id) {}
    SessionState build() override {
        UserAccount account;
        account.id = m_id;
        account.displayName = u"Me"_s;
        return SignedIn{account};
    }

private:
    qint64 m_id;
};

class NotificationsPanelTest : public ChatRepositoryFixture {
protected:
    struct Look {
        bool withRepository = true;
        // The missed calls as the app reads them from the history, not the test's list.
        bool historyCalls = false;
        bool mongolian = false;
        bool dark = false;
        QSize size{420, 760};
    };

    ~NotificationsPanelTest() override {
        scope.reset();
        settle();
        finishWorkerJobs();
    }

    // Ann and Cy each sent me five messages; both rooms are synced.
    void seedTwoUnreadChats() {
        const testbackend::SeededUser cy = backend.addUser(testbackend::NewUser{u"cy@example.test"_s, {}, u"Cy"_s});
        secondRoom = backend.chatRooms().directRoom(me.id, cy.id);
        for (int i = 0; i < 5; ++i) {
            backend.chatRooms().addMessage(directRoom, peer.id, u"bo "_s + QString::number(i), u"b"_s + QString::number(i));
            time->advance(std::chrono::seconds(1));
            backend.chatRooms().addMessage(secondRoom, cy.id, u"cy "_s + QString::number(i), u"c"_s + QString::number(i));
        }
    }

    DirectCallLogEntry missedCall(const QString& id, const QDateTime& createdAt, bool deleted = false,
                                  CallKind kind = CallKind::voice) {
        DirectCallLogEntry entry;
        entry.call.id = id;
        entry.call.roomId = directRoom;
        entry.call.callerId = peer.id;
        entry.call.calleeId = me.id;
        entry.call.kind = kind;
        entry.call.endReason = CallEndReason::missed;
        entry.call.createdAt = createdAt;
        entry.peer = CallPeer{peer.id, u"Bo"_s, std::nullopt, deleted};
        return entry;
    }

    void open() { open(Look{}); }
    void open(const Look& look) {
        scope.reset();
        settle();
        if (look.withRepository && !repository) {
            connectAndSync();
        }
        installAppLook();
        std::vector<Override> o;
        o.push_back(sharedPreferencesProvider.overrideWithValue(settingsStore));
        o.push_back(sessionControllerProvider.overrideWith([id = me.id] { return std::make_unique<SignedInAsMe>(id); }));
        o.push_back(apiClientProvider.overrideWithValue(client));
        o.push_back(chatRepositoryProvider.overrideWithValue(look.withRepository ? repository : std::shared_ptr<ChatRepository>()));
        o.push_back(clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)));
        o.push_back(timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)));
        o.push_back(mediaCacheManagerProvider.overrideWithValue(
            std::make_shared<MediaCacheManager>(dir.filePath(u"media"_s), time, time)));
        if (!look.historyCalls) {
            o.push_back(missedCallsProvider.overrideWith([this](Ref&) -> QCoro::Task<QList<DirectCallLogEntry>> {
                ++missedCallReads;
                // A copy: the list is read again by later builds.
                co_return QList<DirectCallLogEntry>(missedCalls);
            }));
        }
        o.push_back(friendRequestsProvider.overrideWith([this](Ref&, const bool& incoming) -> QCoro::Task<QList<User>> {
            co_return incoming ? requests : QList<User>();
        }));
        o.push_back(navigationProvider.overrideWithValue(Navigation{[this](const QString& to) { navigations << u"go "_s + to; },
                                                                    [this](const QString& to) { navigations << u"push "_s + to; },
                                                                    [this] {
                                                                        navigations << u"pop"_s;
                                                                        return true;
                                                                    },
                                                                    [] { return true; }}));
        scope = std::make_unique<ProviderScope>(o);
        auto* root = new QWidget;
        new ThemeScope(root, look.dark ? AppTheme::dark() : AppTheme::light());
        new LocalizationsScope(root, look.mongolian ? std::shared_ptr<const AppLocalizations>(std::make_shared<AppLocalizationsMn>())
                                                    : std::make_shared<AppLocalizationsEn>());
        root->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        scope->setChild(root);
        scope->resize(look.size);
        new SnackBarHost(scope.get(), *time);
        panel = new NotificationsPanel(root);
        layout->addWidget(panel);
        scope->show();
        QApplication::setActiveWindow(scope.get());
        settle();
    }

    void settle() {
        for (int round = 0; round < 4; ++round) {
            time->settle();
            drainMicrotasks();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    template <typename W = QWidget>
    W* shown(const QString& key) {
        for (W* widget : scope->findChildren<W*>(key)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    bool click(const QString& key) {
        QWidget* target = shown(key);
        if (!target) {
            return false;
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
        return true;
    }

    QString countText() {
        auto* count = shown<ThemedText>(u"notificationsCount"_s);
        return count ? count->text() : QString();
    }

    MissedCallReadState marks() { return scope->container().read(missedCallReadMarksProvider); }

    int readAllPosts() { return int(backend.received(u"/v1/chats/read-all"_s).size()); }

    QString screenshot(const QString& name) {
        settle();
        const QString path = screenshotFolder(u"notifications"_s) + QLatin1Char('/') + name + u".png"_s;
        scope->grab().save(path);
        return path;
    }

    std::shared_ptr<KeyValueStore> settingsStore = std::make_shared<KeyValueStore>(dir.filePath(u"preferences.json"_s));
    QList<DirectCallLogEntry> missedCalls;
    int missedCallReads = 0;
    QList<User> requests;
    QStringList navigations;
    qint64 secondRoom = 0;
    std::unique_ptr<ProviderScope> scope;
    NotificationsPanel* panel = nullptr;
};

User requester(qint64 id) {
    User user;
    user.id = id;
    user.displayName = u"Dee"_s;
    return user;
}

TEST_F(NotificationsPanelTest, TheCountRowAndBothBellsCountItemsNotMessages) {
    seedTwoUnreadChats();
    requests = {requester(90)};
    open();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return countText() == u"3 unread"_s;
    })) << countText().toStdString();
    EXPECT_NE(shown(u"notification-chat-"_s + QString::number(directRoom)), nullptr);
    EXPECT_NE(shown(u"notification-chat-"_s + QString::number(secondRoom)), nullptr);
    EXPECT_NE(shown(u"notification-requests"_s), nullptr);
    EXPECT_NE(shown(u"markAllRead"_s), nullptr);

    // The bell of the chats header, in the same container.
    auto* bell = new ActivityBell(panel->parentWidget());
    panel->parentWidget()->layout()->addWidget(bell);
    settle();
    EXPECT_EQ(bell->button()->count(), 3);
    EXPECT_EQ(bell->button()->button()->accessibleName(), u"Notifications, 3 unread"_s);
    EXPECT_TRUE(bell->button()->badge()->isVisible());
    QTest::mouseClick(bell->button()->button(), Qt::LeftButton);
    EXPECT_EQ(navigations.last(), u"push /home/notifications"_s);
}

TEST_F(NotificationsPanelTest, NothingToShowIsAllCaughtUpWithoutACountRowOrBadge) {
    open();
    EXPECT_NE(shown(u"notificationsEmpty"_s), nullptr);
    EXPECT_EQ(shown(u"notificationsCount"_s), nullptr);
    EXPECT_EQ(shown(u"notificationsList"_s), nullptr);
    NotificationsBellButton bell(0, [] {});
    EXPECT_FALSE(bell.badge()->isVisibleTo(&bell));
}

TEST_F(NotificationsPanelTest, MarkAllReadIsOfferedOnlyForUnreadChatsOrMissedCalls) {
    struct Case {
        const char* name;
        bool chats;
        bool call;
        bool callsSwitch;
        bool offered;
    };
    seedTwoUnreadChats();
    requests = {requester(90)};
    const Case cases[] = {
        {"requests alone", false, false, true, false},
        {"a missed call", false, true, true, true},
        {"a missed call switched off", false, true, false, false},
        {"unread chats, calls switched off", true, true, false, true},
    };
    for (const Case& c : cases) {
        runTask(settingsStore->setBool(settings_keys::kMissedCalls, c.callsSwitch));
        missedCalls = c.call ? QList<DirectCallLogEntry>{missedCall(u"c1"_s, time->now().addSecs(-60))} : QList<DirectCallLogEntry>{};
        open(Look{.withRepository = c.chats});
        ASSERT_TRUE(waitFor([&] {
            settle();
            return !countText().isEmpty();
        })) << c.name;
        EXPECT_EQ(shown(u"markAllRead"_s) != nullptr, c.offered) << c.name;
        EXPECT_EQ(panel->canMarkAllRead(), c.offered) << c.name;
    }
}

TEST_F(NotificationsPanelTest, MarkAllReadCoversACallAheadOfTheClockAndReadsEveryChat) {
    seedTwoUnreadChats();
    requests = {requester(90)};
    const QDateTime ahead = time->now().addSecs(3600);
    missedCalls = {missedCall(u"c1"_s, time->now().addSecs(-600)), missedCall(u"c2"_s, ahead)};
    open();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return countText() == u"5 unread"_s;
    })) << countText().toStdString();
    ASSERT_TRUE(click(u"markAllRead"_s));
    ASSERT_TRUE(waitFor([&] {
        settle();
        return countText() == u"1 unread"_s;
    })) << countText().toStdString();
    EXPECT_EQ(marks().allReadAt, Timestamp::fromDateTime(ahead));
    EXPECT_EQ(settingsStore->getString(MissedCallReadMarks::kAllReadAtKey), Timestamp::fromDateTime(ahead).toIsoString());
    EXPECT_EQ(readAllPosts(), 1);
    EXPECT_NE(shown(u"notification-requests"_s), nullptr) << "requests are not touched";
    EXPECT_EQ(shown(u"markAllRead"_s), nullptr);
}

TEST_F(NotificationsPanelTest, AFailedChatsReadShowsTheErrorAndKeepsTheCallMarks) {
    seedTwoUnreadChats();
    missedCalls = {missedCall(u"c1"_s, time->now().addSecs(-600))};
    open();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return countText() == u"3 unread"_s;
    }));
    backend.failNext(testbackend::Fault::failing(u"/v1/chats/read-all"_s, 500, u"INTERNAL"_s));
    ASSERT_TRUE(click(u"markAllRead"_s));
    SnackBarHost* snacks = SnackBarHost::find(panel);
    ASSERT_TRUE(waitFor([&] {
        settle();
        return !snacks->currentText().isEmpty();
    }));
    EXPECT_EQ(snacks->currentText(), u"Something went wrong. Please try again."_s);
    EXPECT_EQ(snacks->currentTone(), SnackBarHost::Tone::error);
    EXPECT_EQ(marks().allReadAt, Timestamp::fromDateTime(time->now())) << "the call marks already made stay";
    EXPECT_EQ(countText(), u"2 unread"_s) << "the chats stay unread";
}

TEST_F(NotificationsPanelTest, CallingBackNeedsAControllerAndALivePeer) {
    missedCalls = {missedCall(u"alive"_s, time->now().addSecs(-60), false, CallKind::video),
                   missedCall(u"gone"_s, time->now().addSecs(-120), true)};
    struct Case {
        const char* name;
        Look look;
        bool aliveEnabled;
    };
    const Case cases[] = {
        {"signed in, no call", Look{}, true},
        {"no call controller", Look{.withRepository = false}, false},
    };
    for (const Case& c : cases) {
        open(c.look);
        auto* alive = shown<RvIconButton>(u"notificationCallBack-alive"_s);
        auto* gone = shown<RvIconButton>(u"notificationCallBack-gone"_s);
        ASSERT_TRUE(alive && gone) << c.name;
        EXPECT_EQ(alive->isEnabled(), c.aliveEnabled) << c.name;
        EXPECT_FALSE(gone->isEnabled()) << c.name << ": a deleted peer is never called";
        EXPECT_EQ(alive->icon(), AppIcon::videoCall);
        EXPECT_EQ(gone->icon(), AppIcon::call);
        EXPECT_EQ(alive->accessibleName(), u"Call Bo back"_s);
        EXPECT_EQ(gone->accessibleName(), u"Call Deleted user back"_s);
    }
}

TEST_F(NotificationsPanelTest, OpeningItemsGoesToTheirPagesAndAMissedCallIsMarkedReadAtOnce) {
    seedTwoUnreadChats();
    requests = {requester(90)};
    missedCalls = {missedCall(u"c1"_s, time->now().addSecs(-60))};
    open();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return countText() == u"4 unread"_s;
    }));
    const QString room = u"go /home/chats/room?id="_s + QString::number(directRoom);
    ASSERT_TRUE(click(u"notification-chat-"_s + QString::number(secondRoom)));
    EXPECT_EQ(navigations.last(), u"go /home/chats/room?id="_s + QString::number(secondRoom));
    ASSERT_TRUE(click(u"notification-requests"_s));
    EXPECT_EQ(navigations.last(), u"go /home/me/requests"_s);
    ASSERT_TRUE(click(u"notification-call-c1"_s));
    EXPECT_EQ(navigations.last(), room);
    EXPECT_EQ(marks().readIds, QStringList{u"c1"_s});
    EXPECT_EQ(shown(u"notification-call-c1"_s), nullptr) << "gone when the panel shows again";
    EXPECT_EQ(countText(), u"3 unread"_s);
}

TEST_F(NotificationsPanelTest, TheSettingsRowAndClosingFollowTheWidth) {
    struct Case {
        QSize size;
        QString settings;
        QString closeKey;
    };
    const Case cases[] = {
        {QSize(1100, 800), u"go /home/me/settings?section=notifications"_s, u"notificationsClose"_s},
        {QSize(1099, 800), u"push /home/notifications/settings"_s, u"notificationsBack"_s},
    };
    for (const Case& c : cases) {
        open(Look{.withRepository = false, .size = c.size});
        ASSERT_TRUE(click(u"notificationSettings"_s));
        EXPECT_EQ(navigations.last(), c.settings);
        EXPECT_EQ(shown(u"notificationsClose"_s) != nullptr, c.closeKey == u"notificationsClose"_s);
        ASSERT_TRUE(click(c.closeKey));
        EXPECT_EQ(navigations.last(), u"pop"_s);
    }
    // On a wide window the card stays within its bounds and centred.
    open(Look{.withRepository = false, .size = QSize(1400, 1000)});
    const QRect card = panel->cardRect();
    EXPECT_LE(card.width(), 440);
    EXPECT_GE(card.height(), 0);
    EXPECT_LE(card.height(), 720);
    EXPECT_EQ(card.center().x(), panel->rect().center().x());
}

TEST_F(NotificationsPanelTest, OnlyIncomingOneToOneCallsNobodyAnsweredAreListed) {
    const QString created = time->now().addSecs(-300).toString(Qt::ISODate);
    const auto direct = [&](const QString& id, const QString& direction, const QString& reason) {
        return QJsonObject{{u"type"_s, u"DIRECT"_s}, {u"id"_s, id}, {u"roomId"_s, directRoom}, {u"callerId"_s, peer.id},
                           {u"calleeId"_s, me.id}, {u"kind"_s, u"VOICE"_s}, {u"state"_s, u"ENDED"_s}, {u"endReason"_s, reason},
                           {u"createdAt"_s, created}, {u"direction"_s, direction},
                           {u"peer"_s, QJsonObject{{u"id"_s, peer.id}, {u"displayName"_s, u"Bo"_s}}}};
    };
    const QJsonObject group{{u"type"_s, u"GROUP"_s}, {u"id"_s, u"group"_s}, {u"roomId"_s, 77}, {u"startedBy"_s, peer.id},
                            {u"kind"_s, u"VOICE"_s}, {u"state"_s, u"ENDED"_s}, {u"endReason"_s, u"MISSED"_s},
                            {u"createdAt"_s, created}, {u"direction"_s, u"INCOMING"_s}, {u"group"_s, QJsonObject{{u"id"_s, 77}}},
                            {u"missed"_s, true}};
    const QJsonArray calls{direct(u"outgoing"_s, u"OUTGOING"_s, u"MISSED"_s), group, direct(u"answered"_s, u"INCOMING"_s, u"HANGUP"_s),
                           direct(u"missed"_s, u"INCOMING"_s, u"MISSED"_s), direct(u"busy"_s, u"INCOMING"_s, u"BUSY"_s),
                           direct(u"cancelled"_s, u"INCOMING"_s, u"CANCELLED"_s)};
    backend.failNext(testbackend::Fault::answering(u"/v1/calls"_s, 200, QJsonDocument(QJsonObject{{u"calls"_s, calls}}), 2));
    open(Look{.historyCalls = true});
    ASSERT_TRUE(waitFor([&] {
        settle();
        return panel->items().size() == 3;
    })) << panel->items().size();
    QStringList listed;
    for (const ActivityItem& item : panel->items()) {
        listed << activityItemKey(item);
    }
    EXPECT_EQ(listed, (QStringList{u"call-missed"_s, u"call-busy"_s, u"call-cancelled"_s}));
}

TEST_F(NotificationsPanelTest, ReadsTheMissedCallsAgainWhenOpened) {
    open(Look{.withRepository = false});
    EXPECT_EQ(missedCallReads, 2) << "the read the panel watches, and the one after its first frame";
    missedCalls = {missedCall(u"c1"_s, time->now().addSecs(-60))};
    scope->container().invalidate(missedCallsProvider);
    settle();
    EXPECT_NE(shown(u"notification-call-c1"_s), nullptr);
}

TEST_F(NotificationsPanelTest, Screenshots) {
    seedTwoUnreadChats();
    requests = {requester(90), requester(91), requester(92)};
    missedCalls = {missedCall(u"c1"_s, time->now().addSecs(-90), false, CallKind::video),
                   missedCall(u"c2"_s, time->now().addSecs(-7200), true)};
    connectAndSync();
    const QList<DirectCallLogEntry> full = missedCalls;
    const QList<User> fullRequests = requests;
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            for (const bool wide : {false, true}) {
                for (const bool empty : {false, true}) {
                    missedCalls = empty ? QList<DirectCallLogEntry>{} : full;
                    requests = empty ? QList<User>{} : fullRequests;
                    open(Look{.withRepository = !empty,
                              .mongolian = mongolian,
                              .dark = dark,
                              .size = wide ? QSize(1200, 800) : QSize(420, 760)});
                    ASSERT_TRUE(waitFor([&] {
                        settle();
                        return empty ? shown(u"notificationsEmpty"_s) != nullptr : panel->items().size() == 5;
                    }));
                    screenshot(u"panel-"_s + (wide ? u"card"_s : u"page"_s) + (empty ? u"-empty"_s : u"-full"_s) +
                               (dark ? u"-dark"_s : u"-light"_s) + (mongolian ? u"-mn"_s : u"-en"_s));
                }
            }
        }
    }
}

} // namespace
} // namespace ravolin::test
