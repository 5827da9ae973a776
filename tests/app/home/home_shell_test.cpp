/*
 * Drives the whole app through AppFixture and checks how the home presents its four tabs: a bottom
 * bar in windows narrower than 1100 and a side panel from 1100 on, with the choice made again when
 * the window is resized. Tests that navigate click a real widget, let the fixture settle the
 * queued work, then compare the router's location with the page that shows. Tests that count
 * fetches or activity items replace providers before the app is made, since the fixture's
 * constructor takes the overrides. The screenshot tests save images and check only that the saving
 * worked.
 */
#include "app/home/chats_unread_count.h"
#include "app/home/home_navigation_bar.h"
#include "app/home/home_shell.h"
#include "app/home/home_side_panel.h"
#include "app/router/app_fixture.h"
#include "app/router/app_router.h"
#include "core/ui/ease_out_curve.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/unread_badge.h"
#include "features/calls/missed_calls.h"
#include "features/notifications/activity_bell.h"
#include "features/notifications/notifications_bell_button.h"
#include "features/notifications/push_setup_gate.h"
#include "features/people/people_api.h"

#include <QDir>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>
#include "support/app_look.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// A fixed noon keeps the mute ends on known sides of now: 2026-03-09T12:00 lies exactly one day
// before it and 2026-03-11T00:00 twelve hours after.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

ChatRoom room(qint64 id, qint64 lastSeq, qint64 lastRead, std::optional<QString> mutedUntil = std::nullopt) {
    ChatRoom result;
    result.id = id;
    result.lastSeq = lastSeq;
    result.myLastReadSeq = lastRead;
    result.mutedUntil = std::move(mutedUntil);
    return result;
}

HomeShell* shell(AppFixture& app) {
    return app.window().findChild<HomeShell*>(QStringLiteral("homeShell"));
}

// A failed ASSERT leaves only this helper, not the test that called it, which then goes on to its
// own checks.
void tapTab(AppFixture& app, int index) {
    auto* item = app.window().findChild<QAbstractButton*>(QStringLiteral("navItem-%1").arg(index));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton);
    app.settle();
}

QString screens(const QString& name) {
    return screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace

// A null list counts as 0. Several rows would spoil the sum if their case went wrong: counting
// room 3 despite its lasting mute adds 10, counting room 7 adds 40, and letting room 6 go negative
// (3 - 9 = -6) would bring 7 down to 1.
TEST(ChatsUnreadCount, AddsTheUnreadOfRoomsThatAreNotMutedNow) {
    EXPECT_EQ(chatsUnreadCount(nullptr, kNow), 0);
    const QList<ChatRoom> rooms{
        room(1, 10, 7),
        room(2, 4, 2),
        room(3, 20, 10, QStringLiteral("forever")),
        room(4, 6, 5, QStringLiteral("2026-03-09T12:00:00Z")),
        room(5, 9, 8, QStringLiteral("next week")),
        room(6, 3, 9),
        room(7, 40, 0, QStringLiteral("2026-03-11T00:00:00Z")),
    };
    // 3 + 2, the mute that ended yesterday 1, the unreadable mute end 1, nothing below zero.
    EXPECT_EQ(chatsUnreadCount(&rooms, kNow), 7);
}

// The widths 1099 and 1100 sit on either side of the switch, so a limit that is off by one fails
// here. Two tabs get a pushed page first, to show that swapping the navigation neither rebuilds a
// page nor loses a tab's stack.
TEST(HomeShell, ShowsTheBarBelow1100AndTheSidePanelFromItKeepingEveryTabsStack) {
    AppFixture app(AppFixture::Options{.size = {1099, 760}});
    ASSERT_NE(shell(app), nullptr);
    EXPECT_TRUE(shell(app)->navigationBar()->isVisible());
    EXPECT_EQ(shell(app)->sidePanel(), nullptr) << "no width has shown the side panel yet";
    app.push(QStringLiteral("/home/chats/room?id=7"));
    tapTab(app, 1);
    app.push(QStringLiteral("/home/feed/compose"));
    // The feed tab is the current one by now, so the room is found with existingScreen, which
    // accepts hidden widgets. A QPointer turns null when its widget is deleted, so a page rebuilt
    // at the resize would not compare equal later.
    QPointer<QWidget> room = app.existingScreen(QStringLiteral("ChatRoomScreen"));
    QPointer<QWidget> compose = app.shownScreen(QStringLiteral("ComposePostScreen"));
    ASSERT_NE(room, nullptr);
    ASSERT_NE(compose, nullptr);

    app.window().resize(1100, 760);
    app.settle();
    EXPECT_FALSE(shell(app)->navigationBar()->isVisible());
    EXPECT_TRUE(shell(app)->sidePanel()->isVisible());
    EXPECT_TRUE(shell(app)->sidePanel()->tabItem(1)->isSelected());
    EXPECT_EQ(app.shownScreen(QStringLiteral("ComposePostScreen")), compose.data());

    QTest::mouseClick(shell(app)->sidePanel()->tabItem(0), Qt::LeftButton);
    app.settle();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats/room?id=7"));
    EXPECT_EQ(app.shownScreen(QStringLiteral("ChatRoomScreen")), room.data());

    app.window().resize(1099, 760);
    app.settle();
    EXPECT_TRUE(shell(app)->navigationBar()->isVisible());
    EXPECT_EQ(app.shownScreen(QStringLiteral("ChatRoomScreen")), room.data());
}

// The reverse start: a wide window has a side panel and no bar at all, so navigationBar() is null
// until a narrow width has been shown.
TEST(HomeShell, BuildsTheBarOnlyWhenANarrowWidthFirstShowsItWithTheCurrentTabSelected) {
    AppFixture app(AppFixture::Options{.size = {1280, 800}});
    ASSERT_NE(shell(app), nullptr);
    EXPECT_TRUE(shell(app)->sidePanel()->isVisible());
    EXPECT_EQ(shell(app)->navigationBar(), nullptr) << "the wide home built the hidden bottom bar";
    QTest::mouseClick(shell(app)->sidePanel()->tabItem(2), Qt::LeftButton);
    app.settle();

    app.window().resize(900, 800);
    app.settle();
    HomeNavigationBar* bar = shell(app)->navigationBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(shell(app)->sidePanel()->isVisible());
    // The bar did not exist when tab 2 was chosen, so it must take its selection from the current
    // tab when it is built, and mark exactly one item.
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(bar->item(index)->isSelected(), index == 2) << index;
    }
    const QWidget* tab = app.shownScreen(QStringLiteral("CallsTabScreen"));
    ASSERT_NE(tab, nullptr);
    // Both points are mapped into window coordinates: the page's lower edge may touch the bar's
    // upper edge but not pass it, or the bar would cover the end of the page.
    EXPECT_LE(tab->mapTo(&app.window(), QPoint(0, tab->height())).y(), bar->mapTo(&app.window(), QPoint(0, 0)).y());
}

TEST(HomeShell, TappingTheCurrentTabReturnsItToItsRootAndAnotherTabKeepsItsStack) {
    AppFixture app;
    app.push(QStringLiteral("/home/chats/room?id=3"));
    tapTab(app, 3);
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/me"));
    tapTab(app, 0);
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats/room?id=3"));
    tapTab(app, 0);
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    EXPECT_NE(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);
}

TEST(HomeShell, BackClosesAPushedPageThenReturnsToChatsAndLeavesOnlyFromThere) {
    AppFixture app;
    tapTab(app, 2);
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/calls"));
    app.pressEscape();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    EXPECT_NE(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);

    // Now with a page on the Chats stack: Escape takes off that one page. After that
    // invokeCallback() returns false, meaning that no callback took the back action.
    app.push(QStringLiteral("/home/chats/room?id=9"));
    app.pressEscape();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    // At the root of Chats nothing inside the home answers: the back action may leave.
    EXPECT_FALSE(app.router().backButtonDispatcher().invokeCallback());
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
}

TEST(HomeSidePanel, SettingsHighlightInsteadOfATabAndANamelessUserSeesProfile) {
    // With displayName left unset, the card falls back to the word Profile while the email shows
    // as it is.
    UserAccount account;
    account.id = 12;
    account.email = QStringLiteral("nameless@example.com");
    AppFixture app(AppFixture::Options{.session = SignedIn{account}, .size = {1280, 800}});
    HomeSidePanel* panel = shell(app)->sidePanel();
    EXPECT_EQ(panel->profileCard()->name(), QStringLiteral("Profile"));
    EXPECT_EQ(panel->profileCard()->email(), QStringLiteral("nameless@example.com"));
    EXPECT_TRUE(panel->tabItem(0)->isSelected());

    QTest::mouseClick(panel->settingsItem(), Qt::LeftButton);
    app.settle();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/me/settings"));
    // The settings lie under /home/me, the path of tab 3, yet that tab must not light up beside
    // the settings item: there is one highlight at a time.
    for (int index = 0; index < 4; ++index) {
        EXPECT_FALSE(panel->tabItem(index)->isSelected()) << index;
    }
    EXPECT_TRUE(panel->settingsItem()->isSelected());
    EXPECT_EQ(panel->tabItem(3)->label(), QStringLiteral("Profile"));
}

TEST(HomeShell, TappingMeFetchesFriendsAndBothRequestListsAgain) {
    // The counters stand before the fixture because the overrides hold references to them and the
    // fixture's destructor still settles queued work.
    int friendsBuilds = 0;
    QMap<bool, int> requestBuilds;
    AppFixture::Options options;
    options.overrides.push_back(friendsProvider.overrideWith([&friendsBuilds](Ref&) -> QCoro::Task<QList<User>> {
        ++friendsBuilds;
        co_return {};
    }));
    options.overrides.push_back(
        friendRequestsProvider.overrideWith([&requestBuilds](Ref&, const bool& incoming) -> QCoro::Task<QList<User>> {
            ++requestBuilds[incoming];
            co_return {};
        }));
    AppFixture app(std::move(options));
    ProviderContainer& container = ProviderScope::containerOf(&app.window());
    // What the me tab would watch.
    const Subscription friends = container.listen(friendsProvider, [](const auto&, const auto&) {});
    // The provider is keyed by the incoming flag, so true and false have a build count each. The
    // subscriptions live to the end of the test and keep all three lists watched, whichever tab
    // shows.
    const Subscription incoming = container.listen(friendRequestsProvider(true), [](const auto&, const auto&) {});
    const Subscription outgoing = container.listen(friendRequestsProvider(false), [](const auto&, const auto&) {});
    app.settle();
    ASSERT_EQ(friendsBuilds, 1);

    tapTab(app, 1);
    EXPECT_EQ(friendsBuilds, 1);
    tapTab(app, 3);
    // One build came from listening and one from the tap on tab 3; the tap on tab 1 added none. A
    // refetch that forgot one direction would leave its request count at 1.
    EXPECT_EQ(friendsBuilds, 2);
    EXPECT_EQ(requestBuilds.value(true), 2);
    EXPECT_EQ(requestBuilds.value(false), 2);
    // The current tab tapped again fetches again.
    tapTab(app, 3);
    EXPECT_EQ(friendsBuilds, 3);
}

TEST(HomeShell, TheHomeCarriesThePushSetupGate) {
    AppFixture app;
    EXPECT_NE(shell(app)->findChild<PushSetupGate*>(), nullptr);
}

TEST(HomeSidePanel, AChangeOfSelectionFadesInAndOut) {
    AppFixture app(AppFixture::Options{.size = {1280, 800}});
    HomeSidePanel* panel = shell(app)->sidePanel();
    SidebarNavItem* chats = panel->tabItem(0);
    SidebarNavItem* feed = panel->tabItem(1);
    // The starting selection has to finish first, so that the levels recorded below belong to the
    // click alone. qWaitFor runs the event loop meanwhile, which lets the animation advance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chats->selectionLevel() == 1.0; }));
    EXPECT_EQ(feed->selectionLevel(), 0.0);
    auto* fade = feed->findChild<QVariantAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 160);
    EXPECT_EQ(fade->easingCurve(), easeOutCurve());
    QList<qreal> levels;
    QObject::connect(fade, &QVariantAnimation::valueChanged, [&levels](const QVariant& level) { levels << level.toReal(); });

    QTest::mouseClick(feed, Qt::LeftButton);
    app.settle();
    EXPECT_TRUE(feed->isSelected());
    EXPECT_TRUE(QTest::qWaitFor([&] { return feed->selectionLevel() == 1.0 && chats->selectionLevel() == 0.0; }));
    // It passed through the levels between.
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](qreal level) { return level > 0.0 && level < 1.0; }));
}

TEST(HomeNavItem, ABadgeOver99ShowsShortButIsReadInFull) {
    AppFixture app;
    HomeNavItem* item = shell(app)->navigationBar()->item(0);
    // The badge keeps the true count of 150, and badgeText() does the shortening to 99+. The
    // accessible name is compared by its start, as more text follows the count.
    item->setTab(HomeTab{AppIcon::chat, QStringLiteral("Chats"), 150}, 4);
    EXPECT_EQ(UnreadBadge::badgeText(item->badge()->count()), QStringLiteral("99+"));
    EXPECT_TRUE(item->accessibleName().startsWith(QStringLiteral("Chats, 150 unread, ")));
    item->setTab(HomeTab{AppIcon::chat, QStringLiteral("Chats"), 0}, 4);
    EXPECT_FALSE(item->badge()->isVisible());
}

TEST(HomeShellScreens, NarrowAndWideInLightAndDark) {
    UserAccount account;
    account.id = 7;
    account.email = QStringLiteral("saraa@example.com");
    account.displayName = QStringLiteral("Saraa Bold");
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(900, 720), QSize(1280, 800)}) {
            AppFixture app(AppFixture::Options{.session = SignedIn{account}, .size = size, .dark = dark});
            // Four images come out, such as home-narrow-light and home-wide-dark. The width test
            // here repeats the 1100 limit, so the two must change together.
            const QString name = QStringLiteral("home-%1-%2").arg(size.width() >= 1100 ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                                                dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // Let the tab highlight finish its fade.
            app.time().advance(std::chrono::milliseconds(200));
            app.settle();
            EXPECT_TRUE(app.window().grab().save(screens(name)));
        }
    }
}

TEST(HomeShell, TheSidePanelAndTheNarrowChatsHeaderCountTheActivityItems) {
    DirectCallLogEntry call;
    call.call.id = QStringLiteral("c1");
    call.call.roomId = 4;
    call.call.endReason = CallEndReason::missed;
    call.call.createdAt = QDateTime(QDate(2026, 1, 1), QTime(11, 0), Qt::UTC);
    call.peer = CallPeer{9, QStringLiteral("Bo"), std::nullopt, false};
    AppFixture::Options options;
    options.size = {1100, 800};
    options.overrides.push_back(missedCallsProvider.overrideWith([call](Ref&) -> QCoro::Task<QList<DirectCallLogEntry>> {
        co_return QList<DirectCallLogEntry>{call};
    }));
    options.overrides.push_back(
        friendRequestsProvider.overrideWith([](Ref&, const bool& incoming) -> QCoro::Task<QList<User>> {
            co_return incoming ? QList<User>{User{.id = 5}, User{.id = 6}} : QList<User>{};
        }));
    AppFixture app(std::move(options));
    app.settle();
    // A missed call and one item for both requests.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell(app)->sidePanel()->notificationsItem()->badge()->count() == 2; }));
    // findChild is used because the bell does exist in the wide window, only hidden; shownScreen
    // would return null and could not tell hidden from absent.
    auto* wideBell = app.window().findChild<ActivityBell*>(QStringLiteral("chatsNotifications"));
    ASSERT_NE(wideBell, nullptr);
    EXPECT_FALSE(wideBell->isVisible()) << "the wide chats header has no bell";
    QTest::mouseClick(shell(app)->sidePanel()->notificationsItem(), Qt::LeftButton);
    app.settle();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/notifications"));
    EXPECT_NE(app.shownScreen(QStringLiteral("notificationsPanel")), nullptr);
    app.router().pop();
    app.settle();

    app.window().resize(1099, 800);
    app.settle();
    ActivityBell* bell = nullptr;
    // The bell is looked up again on each try, since it has to become visible first and its count
    // arrives from asynchronous providers. ASSERT stops the test if that never happens, as bell is
    // dereferenced next.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        app.settle();
        bell = qobject_cast<ActivityBell*>(app.shownScreen(QStringLiteral("chatsNotifications")));
        return bell && bell->button()->count() == 2;
    }));
    QTest::mouseClick(bell->button()->button(), Qt::LeftButton);
    app.settle();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/notifications"));
    EXPECT_NE(app.shownScreen(QStringLiteral("notificationsBack")), nullptr);
}

TEST(HomeShellScreens, TheBellsWithAndWithoutACount) {
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(900, 720), QSize(1280, 800)}) {
            for (const int requests : {0, 2}) {
                AppFixture::Options options;
                options.size = size;
                options.dark = dark;
                options.overrides.push_back(
                    friendRequestsProvider.overrideWith([requests](Ref&, const bool& incoming) -> QCoro::Task<QList<User>> {
                        QList<User> users;
                        for (int i = 0; incoming && i < requests; ++i) {
                            users.append(User{.id = 5 + i});
                        }
                        co_return users;
                    }));
                AppFixture app(std::move(options));
                app.time().advance(std::chrono::milliseconds(200));
                app.settle();
                // The three loops give eight images, for example bell-side-count-dark at 1280 and
                // bell-chats-none-light at 900.
                const QString name = QStringLiteral("bell-%1-%2-%3")
                                         .arg(size.width() >= 1100 ? QStringLiteral("side") : QStringLiteral("chats"),
                                              requests ? QStringLiteral("count") : QStringLiteral("none"),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                EXPECT_TRUE(app.window().grab().save(screens(name)));
            }
        }
    }
}
