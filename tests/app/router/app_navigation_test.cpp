/*
 * Checks the app's routes end to end: a location goes in through the router, a click, Escape or
 * the mouse's back button, and the test looks at the resulting location and page. The session
 * state decides first, with the splash while loading and the sign-in page when signed out. Once
 * signed in, each tab has its own stack, and pages take their parameters from the location. Some
 * checks hang on widget identity: a QPointer turns null on deletion, which tells a kept page from
 * a rebuilt one. The last tests cover how a call view holds the back action.
 */
#include "app/router/app_fixture.h"
#include "app/router/app_router.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/call_overlay_holder.h"
#include "features/calls/call_overlay_host.h"
#include "features/chat/ui/chat_room_screen.h"
#include "features/chat/ui/group_info_screen.h"
#include "features/feed/ui/post_screen.h"
#include "features/me/settings_screen.h"
#include "features/people/ui/user_profile_screen.h"
#include "support/wait_until.h"

#include <QPointer>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

void clickTab(AppFixture& app, int index) {
    auto* tab = app.window().findChild<QAbstractButton*>(QStringLiteral("navItem-%1").arg(index));
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab, Qt::LeftButton);
    app.settle();
}

// The sign-in page is the real screen, not a placeholder.
bool signInShown(AppFixture& app) {
    auto* page = app.window().findChild<QWidget*>(QStringLiteral("SignInScreen"));
    return page && page->isVisible();
}

} // namespace

TEST(AppRootSetUp, RestoresTheSessionFromAQueuedStepWhileTheSplashShows) {
    AppFixture app(AppFixture::Options{.session = std::nullopt, .holdRestore = true});
    // The fixture noted this count before it ran any queued work, and then settled: no read
    // belongs to the set-up itself, and the single read made since is the one the gate holds.
    EXPECT_EQ(app.readsDuringSetUp(), 0);
    EXPECT_EQ(app.keychain().reads, 1);
    EXPECT_TRUE(std::holds_alternative<SessionLoading>(app.session().state()));
    EXPECT_EQ(app.router().location(), QStringLiteral("/splash"));
    QWidget* splash = app.window().findChild<QWidget*>(QStringLiteral("splash"));
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());

    // Nothing stored: the restore ends signed out, and the router moves on.
    app.keychain().releaseReads();
    // Letting go completes the read with nothing stored. The rest of the restore may need more
    // than one turn of queued work, hence the wait; the settle after it clears away the splash,
    // which the last check expects gone.
    ASSERT_TRUE(waitUntil([&] { return app.router().location() == QStringLiteral("/sign-in"); }));
    app.settle();
    EXPECT_TRUE(signInShown(app));
    EXPECT_EQ(app.window().findChild<QWidget*>(QStringLiteral("splash")), nullptr);
}

TEST(AppNavigation, WhileLoadingEveryLocationShowsTheSplashUntilSignedIn) {
    // The fixture lets the real restore end first and then puts SessionLoading back, so the splash
    // here follows from the state alone.
    AppFixture app(AppFixture::Options{.session = SessionLoading{}});
    EXPECT_EQ(app.router().location(), QStringLiteral("/splash"));
    app.go(QStringLiteral("/home/me"));
    EXPECT_EQ(app.router().location(), QStringLiteral("/splash"));

    // The /home/me asked for while loading is not remembered: signing in lands on the chats root.
    app.setSession(signedIn());
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    EXPECT_NE(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);
}

TEST(AppNavigation, SigningOutDeepInTheHomeClosesEveryHomePage) {
    AppFixture app;
    app.go(QStringLiteral("/home/me/settings?section=privacy"));
    QPointer<SettingsScreen> settings = qobject_cast<SettingsScreen*>(app.shownScreen(QStringLiteral("SettingsScreen")));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->shownSection(), SettingsSection::privacy);

    app.setSession(SignedOut{});
    EXPECT_EQ(app.router().location(), QStringLiteral("/sign-in"));
    EXPECT_TRUE(signInShown(app));
    EXPECT_TRUE(settings.isNull());
    EXPECT_EQ(app.window().findChild<QWidget*>(QStringLiteral("homeShell")), nullptr);
}

TEST(AppNavigation, BranchesAreBuiltWhenFirstShownAndKeepTheirPages) {
    AppFixture app;
    app.push(QStringLiteral("/home/chats/room?id=7"));
    QPointer<ChatRoomScreen> room = qobject_cast<ChatRoomScreen*>(app.shownScreen(QStringLiteral("ChatRoomScreen")));
    // This page lies under the pushed room, so it is looked up whether shown or not; the pointer
    // proves at the end that the same widget came back.
    QPointer<QWidget> chatsTab = app.existingScreen(QStringLiteral("ChatsTabScreen"));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->roomId(), 7);
    // No feed page exists until its tab is opened, and once built it stays after the user leaves
    // it, as the last line checks.
    EXPECT_EQ(app.existingScreen(QStringLiteral("FeedTabScreen")), nullptr);

    clickTab(app, 1);
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/feed"));
    EXPECT_NE(app.shownScreen(QStringLiteral("FeedTabScreen")), nullptr);
    EXPECT_FALSE(room->isVisible());
    EXPECT_EQ(app.existingScreen(QStringLiteral("MeTab")), nullptr);

    clickTab(app, 0);
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats/room?id=7"));
    EXPECT_EQ(app.shownScreen(QStringLiteral("ChatRoomScreen")), room.data());

    // The current tab again: back to its root page, which kept its widget.
    clickTab(app, 0);
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    EXPECT_TRUE(room.isNull());
    EXPECT_EQ(app.shownScreen(QStringLiteral("ChatsTabScreen")), chatsTab.data());
    EXPECT_NE(app.existingScreen(QStringLiteral("FeedTabScreen")), nullptr);
}

TEST(AppNavigation, AnotherKeyMakesANewPageTheSameKeyKeepsIt) {
    AppFixture app;
    app.go(QStringLiteral("/home/chats/room?id=7"));
    QPointer<QWidget> room7 = app.shownScreen(QStringLiteral("ChatRoomScreen"));
    ASSERT_NE(room7, nullptr);

    // The id decides which page this is: an extra parameter keeps the widget, while id=8 deletes
    // it and makes another.
    app.go(QStringLiteral("/home/chats/room?id=7&from=list"));
    EXPECT_EQ(app.shownScreen(QStringLiteral("ChatRoomScreen")), room7.data());

    app.go(QStringLiteral("/home/chats/room?id=8"));
    EXPECT_TRUE(room7.isNull());
    auto* room8 = qobject_cast<ChatRoomScreen*>(app.shownScreen(QStringLiteral("ChatRoomScreen")));
    ASSERT_NE(room8, nullptr);
    EXPECT_EQ(room8->roomId(), 8);

    // A profile is kept while its id stays: it keeps the tab the user chose on it.
    app.go(QStringLiteral("/home/feed/user?id=2&tab=posts"));
    QPointer<UserProfileScreen> profile = qobject_cast<UserProfileScreen*>(app.shownScreen(QStringLiteral("UserProfileScreen")));
    ASSERT_NE(profile, nullptr);
    // The tab in the location counts only when the page is made. This page was opened with posts,
    // the user chose media, and tab=about for the same id changes nothing; a new id makes a new
    // page.
    profile->selectTab(ProfileTab::media);
    app.go(QStringLiteral("/home/feed/user?id=2&tab=about"));
    EXPECT_EQ(app.shownScreen(QStringLiteral("UserProfileScreen")), profile.data());
    EXPECT_EQ(profile->selectedTab(), ProfileTab::media);
    app.go(QStringLiteral("/home/feed/user?id=3&tab=about"));
    EXPECT_TRUE(profile.isNull());
}

TEST(AppNavigation, ParametersThatDoNotReadFallBackToTheirDefaults) {
    AppFixture app;
    struct Case {
        const char* location;
        std::optional<qint64> userId;
        std::optional<qint64> chatRoomId;
        ProfileTab tab;
    };
    const Case profiles[] = {
        // A tab is matched exactly; any other word opens on Posts.
        // Each its own id: a page keeps the parameters it was made with while its id stays.
        {"/home/feed/user?id=5&tab=Posts", 5, std::nullopt, ProfileTab::posts},
        {"/home/feed/user?id=6&tab=about", 6, std::nullopt, ProfileTab::about},
        {"/home/me/user?tab=media", std::nullopt, std::nullopt, ProfileTab::media},
        {"/home/feed/user?id=x", std::nullopt, std::nullopt, ProfileTab::posts},
        {"/home/chats/user?id=2&chatRoomId=room", 2, std::nullopt, ProfileTab::posts},
        {"/home/chats/user?id=3&chatRoomId=44", 3, 44, ProfileTab::posts},
    };
    for (const Case& c : profiles) {
        app.go(QString::fromUtf8(c.location));
        auto* page = qobject_cast<UserProfileScreen*>(app.shownScreen(QStringLiteral("UserProfileScreen")));
        ASSERT_NE(page, nullptr) << c.location;
        EXPECT_EQ(page->userId(), c.userId) << c.location;
        EXPECT_EQ(page->chatRoomId(), c.chatRoomId) << c.location;
        EXPECT_EQ(page->selectedTab(), c.tab) << c.location;
    }
    // Unlike a profile's ids, which become nullopt, a room id that cannot be read becomes 0. The
    // cases are a word, no id, a fraction, and a number past the qint64 limit of
    // 9223372036854775807, which must not wrap round or be cut.
    for (const char* location : {"/home/chats/room?id=abc", "/home/chats/room", "/home/chats/room?id=4.5",
                                 "/home/chats/room?id=99999999999999999999"}) {
        app.go(QString::fromUtf8(location));
        auto* room = qobject_cast<ChatRoomScreen*>(app.shownScreen(QStringLiteral("ChatRoomScreen")));
        ASSERT_NE(room, nullptr) << location;
        EXPECT_EQ(room->roomId(), 0) << location;
    }
    // Posts follow the room's rule, 0 for a missing or unreadable id, here tried under three
    // different tabs; id=31 shows that a good one gets through.
    const std::pair<const char*, qint64> posts[] = {{"/home/feed/post?id=x", 0}, {"/home/me/post?id=31", 31}, {"/home/chats/post", 0}};
    for (const auto& [location, postId] : posts) {
        app.go(QString::fromUtf8(location));
        auto* post = qobject_cast<PostScreen*>(app.shownScreen(QStringLiteral("PostScreen")));
        ASSERT_NE(post, nullptr) << location;
        EXPECT_EQ(post->postId(), postId) << location;
    }
}

// The layout follows from the section: with none, or one that is not recognised, the list opens; a
// known one opens its page directly. The notifications route names no section in its query yet
// gives the notifications page.
TEST(AppNavigation, TheSettingsTakeTheirSectionFromTheLocation) {
    struct Case {
        const char* location;
        SettingsScreen::Layout layout;
        std::optional<SettingsSection> section;
    };
    const Case cases[] = {
        {"/home/me/settings", SettingsScreen::Layout::list, std::nullopt},
        {"/home/me/settings?section=notifications", SettingsScreen::Layout::page, SettingsSection::notifications},
        // Section names are matched exactly.
        {"/home/me/settings?section=Privacy", SettingsScreen::Layout::list, std::nullopt},
        {"/home/notifications/settings", SettingsScreen::Layout::page, SettingsSection::notifications},
    };
    AppFixture app;
    for (const Case& c : cases) {
        app.go(QString::fromUtf8(c.location));
        auto* settings = qobject_cast<SettingsScreen*>(app.shownScreen(QStringLiteral("SettingsScreen")));
        ASSERT_NE(settings, nullptr) << c.location;
        EXPECT_EQ(settings->layout(), c.layout) << c.location;
        EXPECT_EQ(settings->shownSection(), c.section) << c.location;
    }
}

TEST(AppNavigation, TheGroupPageTakesItsRoomFromTheLocation) {
    AppFixture app;
    for (const auto& [location, roomId] : {std::pair{"/home/chats/group?id=12", 12}, std::pair{"/home/chats/group?id=x", 0}}) {
        app.go(QString::fromUtf8(location));
        auto* page = qobject_cast<GroupInfoScreen*>(app.shownScreen(QStringLiteral("GroupInfoScreen")));
        ASSERT_NE(page, nullptr) << location;
        EXPECT_EQ(page->roomId(), roomId) << location;
    }
}

TEST(AppNavigation, AnUnknownHomeLocationShowsTheRoutersErrorPageWithAWayHome) {
    AppFixture app;
    // The path starts like a real tab but ends in no known route. The error page is found by its
    // object name, and its button must lead back to the chats root.
    app.go(QStringLiteral("/home/chats/nowhere"));
    QWidget* error = app.window().findChild<QWidget*>(QStringLiteral("routerError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());

    auto* home = error->findChild<QPushButton*>(QStringLiteral("routerErrorHome"));
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home, Qt::LeftButton);
    app.settle();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    EXPECT_NE(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);
}

TEST(AppNavigation, EscapeAndTheMouseBackButtonCloseTheTopPage) {
    AppFixture app;
    app.push(QStringLiteral("/home/chats/room?id=3"));
    app.push(QStringLiteral("/home/chats/group?id=3"));

    // Two pages lie on the root, and each back action takes off one: Escape removes the group, the
    // mouse button the room. A press without a release is enough for the latter.
    app.pressEscape();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats/room?id=3"));

    QWidget* room = app.shownScreen(QStringLiteral("ChatRoomScreen"));
    ASSERT_NE(room, nullptr);
    QTest::mousePress(room, Qt::BackButton);
    app.settle();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));

    // At the root of the stack there is nothing to close.
    app.pressEscape();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    EXPECT_NE(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);
}

TEST(AppNavigation, WhileACallViewHoldsTheBackActionNoPageCloses) {
    AppFixture app;
    app.push(QStringLiteral("/home/chats/room?id=3"));
    CallOverlayHost& host = app.root().callOverlayHost();
    auto* callView = new QWidget;
    // The holder answers the back action ahead of the router's own page closing for as long as its
    // hold lasts.
    new CallOverlayHolder(app.router().backButtonDispatcher(), callView);
    host.setCallView(callView);
    EXPECT_TRUE(callView->isVisible());

    app.pressEscape();
    QTest::mousePress(app.shownScreen(QStringLiteral("ChatRoomScreen")), Qt::BackButton);
    app.settle();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats/room?id=3"));

    // Taking the call view away must also end the hold, so that the next Escape closes the room
    // again.
    host.setCallView(nullptr);
    app.pressEscape();
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
}

TEST(AppNavigation, TheCallViewShowsOnlyWhileSignedIn) {
    AppFixture app;
    CallOverlayHost& host = app.root().callOverlayHost();
    auto* callView = new QWidget;
    host.setCallView(callView);
    EXPECT_TRUE(host.isSignedIn());
    EXPECT_TRUE(callView->isVisible());

    // Sign-out hides the view without deleting it: the test still reads the pointer afterwards, so
    // the widget must outlive the change.
    app.setSession(SignedOut{});
    EXPECT_FALSE(host.isSignedIn());
    EXPECT_FALSE(callView->isVisible());
}

TEST(CallOverlayHolder, MovesItsHoldToAnotherDispatcherAndLetsGoWhenItEnds) {
    BackButtonDispatcher first;
    BackButtonDispatcher second;
    // Both callbacks return false, as if nothing wanted the back action, so a true from
    // invokeCallback() can come only from the holder.
    first.addCallback([] { return false; });
    second.addCallback([] { return false; });
    auto holder = std::make_unique<CallOverlayHolder>(first);
    EXPECT_TRUE(first.invokeCallback());

    // The move must leave the first dispatcher as well as join the second, or both would go on
    // swallowing the back action.
    holder->setBackButtonDispatcher(second);
    EXPECT_FALSE(first.invokeCallback());
    EXPECT_TRUE(second.invokeCallback());

    holder.reset();
    EXPECT_FALSE(second.invokeCallback());
    // Checked apart from the result above, because an entry left behind for a destroyed holder
    // could still be called later.
    EXPECT_TRUE(second.priorityChildren().empty());
}
