/*
 * Tests navigation without widgets, on the app's real route table and a session state that the
 * test sets itself. A location first passes the redirect for the session, then becomes a stack of
 * entries: a root stack, whose shell entry holds one stack per branch. The tests read those
 * stacks, the current location and the entry ids, where an unchanged id means that the page was
 * kept. Session changes reach the router through the shared RouterRefresh, which is also tested
 * alone. The helpers that derive a tab from a location are checked as plain text functions.
 */
#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "app/router/router_refresh.h"
#include "features/auth/data/auth_failure.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// Only the id is filled in, which is enough to make two signed-in states equal or different.
UserAccount account(qint64 id) {
    UserAccount account;
    account.id = id;
    return account;
}

const SessionState kSignedIn = SignedIn{account(7)};
const SessionState kSignedOut = SignedOut{};
const SessionState kLoading = SessionLoading{};

// The app's route table on a router whose session the test holds.
struct Routed {
    explicit Routed(SessionState state)
        : refresh(std::make_shared<RouterRefresh>(std::move(state))), router(appRouteTable(), refresh) {}

    // Must stay above the router: members are built in the order they are declared, and the
    // router's constructor takes this pointer. Both share the one holder, so setValue() on it
    // reaches the router.
    std::shared_ptr<RouterRefresh> refresh;
    AppRouter router;
};

// Needs a router that shows the shell with a filled current branch; on the error or sign-in page
// shellStacks() is null. The result refers into the router's stack, so copy the id before
// navigating again.
const RouteEntry& topOfBranch(const AppRouter& router) {
    const ShellStacks* shell = router.shellStacks();
    return shell->branches[static_cast<std::size_t>(shell->current)].back();
}

} // namespace

TEST(Redirect, EverySessionReachesOnlyItsOwnPages) {
    struct Case {
        SessionState state;
        const char* asked;
        const char* shown;
    };
    // A trailing slash is dropped, and "/" or "/home" leads to the first tab. While the session
    // loads even an unknown location gives the splash page and not the error page, so the session
    // is considered before the location is matched.
    const Case cases[] = {
        {kSignedIn, "/sign-in", "/home/chats"},
        {kSignedIn, "/home/chats/room?id=7", "/home/chats/room?id=7"},
        {kSignedIn, "/home", "/home/chats"},
        {kSignedIn, "/home/", "/home/chats"},
        {kSignedIn, "/home/me/settings/", "/home/me/settings"},
        {kSignedIn, "/", "/home/chats"},
        {kSignedOut, "/reset-password", "/reset-password"},
        {kSignedOut, "/sign-up", "/sign-up"},
        {kSignedOut, "/verify-email", "/sign-in"},
        {kSignedOut, "/home/feed", "/sign-in"},
        {kSignedOut, "/sign-in/extra", "/sign-in"},
        {kLoading, "/home/chats", "/splash"},
        {kLoading, "/sign-in", "/splash"},
        {kLoading, "/nowhere?x=1", "/splash"},
        {NeedsProfileName{}, "/home/chats", "/profile/name"},
        {NeedsEmailVerification{QStringLiteral("ann@example.com"), true}, "/sign-in", "/verify-email"},
        {RestoreFailed{AuthFailure(AuthFailureCode::network)}, "/home/me", "/restore-failed"},
    };
    for (const Case& c : cases) {
        // A new router for each case, so that no stack from the case before can affect the result.
        Routed routed(c.state);
        routed.router.go(QString::fromUtf8(c.asked));
        EXPECT_EQ(routed.router.location(), QString::fromUtf8(c.shown)) << toString(c.state).toStdString() << " " << c.asked;
    }
}

TEST(Redirect, RunsAgainWhenTheSessionChanges) {
    Routed routed(kLoading);
    // Nothing has navigated yet: the router settles on a location for its session as soon as it is
    // built.
    EXPECT_EQ(routed.router.location(), QStringLiteral("/splash"));

    // The router has moved by the time setValue() returns, with no event loop in between.
    routed.refresh->setValue(kSignedIn);
    EXPECT_EQ(routed.router.location(), QStringLiteral("/home/chats"));

    routed.router.go(QStringLiteral("/home/me/settings?section=privacy"));
    // Leaves a page inside the shell and another above it, so that signing out has both kinds to
    // clear. Afterwards one root entry is left and the shell is gone with its branches.
    routed.router.push(QStringLiteral("/home/search"));
    routed.refresh->setValue(kSignedOut);
    EXPECT_EQ(routed.router.location(), QStringLiteral("/sign-in"));
    EXPECT_EQ(routed.router.shellStacks(), nullptr);
    ASSERT_EQ(routed.router.rootStack().size(), 1u);
}

TEST(Redirect, OnlyADifferentStateTellsTheRouter) {
    RouterRefresh holder(kSignedIn);
    QSignalSpy changes(&holder, &RouterRefresh::changed);
    // A newly built value with the same account id: states are compared by content, so no signal
    // goes out.
    holder.setValue(SignedIn{account(7)});
    EXPECT_EQ(changes.count(), 0);

    // Another account is another state, though it leads to the same pages.
    holder.setValue(SignedIn{account(8)});
    EXPECT_EQ(changes.count(), 1);
    holder.setValue(kSignedOut);
    holder.setValue(SignedOut{});
    // Account 8 was the first change and signing out the second; the repeated SignedOut adds none.
    // The next one carries a reason, which makes it a different state and the third change.
    EXPECT_EQ(changes.count(), 2);
    holder.setValue(SignedOut{AccountClosed::banned});
    EXPECT_EQ(changes.count(), 3);
}

TEST(Router, AnUnknownLocationShowsTheErrorPageInPlaceOfEverything) {
    Routed routed(kSignedIn);
    routed.router.go(QStringLiteral("/home/chats/room?id=1"));
    routed.router.go(QStringLiteral("/home/nowhere?id=3"));

    ASSERT_EQ(routed.router.rootStack().size(), 1u);
    const RouteEntry& error = routed.router.rootStack().front();
    // An error entry has no route and is not the shell, so code that walks the root stack must
    // check for null before using the route. The location keeps what was asked for, query
    // included.
    EXPECT_EQ(error.route, nullptr);
    EXPECT_FALSE(error.shell);
    EXPECT_FALSE(error.error.isEmpty());
    EXPECT_EQ(routed.router.location(), QStringLiteral("/home/nowhere?id=3"));
    EXPECT_EQ(routed.router.shellStacks(), nullptr);
}

TEST(Router, GoBuildsTheStackOfTheLocationAndPushAddsOnePage) {
    Routed routed(kSignedIn);
    AppRouter& router = routed.router;
    // Each step of the path with a page of its own becomes an entry, so this location gives three:
    // chats, find and profile. That is why back works after a direct jump.
    router.go(QStringLiteral("/home/chats/find/profile"));
    const auto& chats = router.shellStacks()->branches[0];
    ASSERT_EQ(chats.size(), 3u);
    EXPECT_EQ(chats[0].state.location, QStringLiteral("/home/chats"));
    EXPECT_EQ(chats[1].state.location, QStringLiteral("/home/chats/find"));

    // A pushed page is new even where the same route is below it, and pops back to it.
    router.push(QStringLiteral("/home/chats/room?id=4"));
    router.push(QStringLiteral("/home/chats/room?id=4"));
    EXPECT_EQ(router.shellStacks()->branches[0].size(), 5u);
    // The branch holds five pages here. Two pops remove both rooms, a third the profile and a
    // fourth the find page. The branch root can't be popped: pop() then returns false and changes
    // nothing.
    EXPECT_TRUE(router.pop());
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(router.location(), QStringLiteral("/home/chats/find/profile"));
    EXPECT_TRUE(router.pop());
    EXPECT_TRUE(router.canPop());
    EXPECT_TRUE(router.pop());
    EXPECT_FALSE(router.canPop());
    EXPECT_FALSE(router.pop());
    EXPECT_EQ(router.location(), QStringLiteral("/home/chats"));

    // Above the shell, the root's own stack.
    router.push(QStringLiteral("/home/search"));
    // The branch has only its root left, so it is the search page on the root stack that makes
    // canPop() true.
    EXPECT_TRUE(router.canPop());
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(router.location(), QStringLiteral("/home/chats"));
}

TEST(Router, PassesTheObjectGivenWithANavigationToTheLeafOnly) {
    Routed routed(kSignedIn);
    routed.router.go(QStringLiteral("/home/chats/find"));
    routed.router.push(QStringLiteral("/home/chats/find/profile"), QStringLiteral("the user"));

    const RouteEntry& profile = topOfBranch(routed.router);
    ASSERT_TRUE(profile.state.extra.has_value());
    // any_cast throws when the stored type is not exactly the one asked for, so the reader must
    // name the type that was passed to push() or go(): QString here, int for the 42 below.
    EXPECT_EQ(std::any_cast<QString>(profile.state.extra), QStringLiteral("the user"));

    // Another object makes another page, even where route and key stay.
    const quint64 first = profile.id;
    // The id is copied before this call, because profile refers to an entry in the stack that go()
    // rebuilds. The find page below the leaf gets no object.
    routed.router.go(QStringLiteral("/home/chats/find/profile"), 42);
    const auto& chats = routed.router.shellStacks()->branches[0];
    ASSERT_EQ(chats.size(), 3u);
    EXPECT_FALSE(chats[1].state.extra.has_value());
    EXPECT_EQ(std::any_cast<int>(chats[2].state.extra), 42);
    EXPECT_NE(chats[2].id, first);
}

TEST(Router, PagesOverTheShellCloseWhenAPageOfTheShellOpens) {
    Routed routed(kSignedIn);
    AppRouter& router = routed.router;
    router.push(QStringLiteral("/home/search"));
    EXPECT_EQ(router.location(), QStringLiteral("/home/search"));
    // The shell counts as one entry of the root stack and search is the second. Pages inside the
    // shell's branches are not counted here.
    EXPECT_EQ(router.rootStack().size(), 2u);

    // The location belongs to the feed, so the push also selects branch 1. Search has to close, or
    // it would hide the page that was just opened.
    router.push(QStringLiteral("/home/feed/user?id=5"));
    EXPECT_EQ(router.rootStack().size(), 1u);
    EXPECT_EQ(router.location(), QStringLiteral("/home/feed/user?id=5"));
    EXPECT_EQ(router.shellStacks()->current, 1);
    // The feed branch was never shown: its root page comes with the pushed one.
    EXPECT_EQ(router.shellStacks()->branches[1].size(), 2u);
}

TEST(Router, ABranchComesBackWithItsStackUnlessItsRootIsAsked) {
    Routed routed(kSignedIn);
    AppRouter& router = routed.router;
    router.push(QStringLiteral("/home/chats/room?id=7"));
    router.goBranch(2);
    EXPECT_EQ(router.location(), QStringLiteral("/home/calls"));
    // Returning without the second argument restores the room left open on top. Passing true cuts
    // the branch back to its root, even when that branch is already the current one.
    router.goBranch(0);
    EXPECT_EQ(router.location(), QStringLiteral("/home/chats/room?id=7"));
    router.goBranch(0, true);
    EXPECT_EQ(router.location(), QStringLiteral("/home/chats"));
    EXPECT_EQ(router.shellStacks()->branches[0].size(), 1u);
    // An index without a branch throws and is not ignored.
    EXPECT_THROW(router.goBranch(4), StateError);
}

TEST(Router, KeepsAPageWhoseRouteAndKeyStayAndMakesANewOneOtherwise) {
    Routed routed(kSignedIn);
    AppRouter& router = routed.router;
    router.go(QStringLiteral("/home/chats/room?id=7"));
    const quint64 chatsTab = router.shellStacks()->branches[0][0].id;
    const quint64 room7 = topOfBranch(router).id;

    // The room's key depends on id and not on from, so the page stays while its location takes the
    // new query. With id=8 the key differs and the room is replaced, but the chats tab below keeps
    // its id.
    router.go(QStringLiteral("/home/chats/room?id=7&from=push"));
    EXPECT_EQ(topOfBranch(router).id, room7);
    EXPECT_EQ(router.location(), QStringLiteral("/home/chats/room?id=7&from=push"));
    router.go(QStringLiteral("/home/chats/room?id=8"));
    EXPECT_NE(topOfBranch(router).id, room7);
    EXPECT_EQ(router.shellStacks()->branches[0][0].id, chatsTab);

    router.go(QStringLiteral("/home/me/settings"));
    const quint64 settings = topOfBranch(router).id;
    // For settings the section is part of the key, so adding it gives a new page.
    router.go(QStringLiteral("/home/me/settings?section=privacy"));
    EXPECT_NE(topOfBranch(router).id, settings);
}

TEST(TabLocations, TheTabIsATextPrefixOfTheLocation) {
    struct Case {
        const char* location;
        const char* root;
    };
    // The match does not stop at a slash: "/home/feedback" counts as feed and "/home/meow" as me.
    // Whatever matches neither falls back to chats, including calls and pages outside the home.
    const Case cases[] = {
        {"/home/feed", "/home/feed"},     {"/home/feedback", "/home/feed"}, {"/home/feed/post?id=1", "/home/feed"},
        {"/home/me/friends", "/home/me"}, {"/home/meow", "/home/me"},       {"/home/calls", "/home/chats"},
        {"/home/search", "/home/chats"},  {"/home/notifications", "/home/chats"}, {"/sign-in", "/home/chats"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tabRootOf(QString::fromUtf8(c.location)), QString::fromUtf8(c.root)) << c.location;
    }
    // The first argument only says where the user is. Its tab root is kept and the rest dropped,
    // so "/home/me/saved" gives a post under "/home/me", while calls falls back to chats.
    EXPECT_EQ(postLocation(QStringLiteral("/home/me/saved"), 9), QStringLiteral("/home/me/post?id=9"));
    EXPECT_EQ(userLocation(QStringLiteral("/home/calls"), 12), QStringLiteral("/home/chats/user?id=12"));
}

TEST(Router, OnlyTheTopPageOfTheSelectedBranchWithNothingOverTheShellIsShown) {
    Routed routed(kSignedIn);
    AppRouter& router = routed.router;
    router.go(QStringLiteral("/home/chats/find"));
    const quint64 find = topOfBranch(router).id;
    // push() returns the id of the page it opened, which isShown() and closed() take.
    const quint64 contacts = router.push(QStringLiteral("/home/chats/find/contacts"));
    EXPECT_EQ(contacts, topOfBranch(router).id);
    EXPECT_TRUE(router.isShown(contacts));
    EXPECT_FALSE(router.isShown(find));

    // Another page over it, another branch, a page over the whole shell: each hides it.
    router.push(QStringLiteral("/home/chats/user?id=5"));
    EXPECT_FALSE(router.isShown(contacts));
    router.pop();
    EXPECT_TRUE(router.isShown(contacts));
    router.goBranch(1);
    EXPECT_FALSE(router.isShown(contacts));
    router.goBranch(0);
    EXPECT_TRUE(router.isShown(contacts));
    const quint64 search = router.push(QStringLiteral("/home/search"));
    EXPECT_TRUE(router.isShown(search));
    // Contacts is still the top page of the selected branch here. Only the entry above the shell
    // hides it, so isShown() has to look at the root stack too.
    EXPECT_FALSE(router.isShown(contacts));
    router.pop();
    EXPECT_TRUE(router.isShown(contacts));
}

TEST(Router, TellsWhenAPushedPageHasLeftItsStack) {
    Routed routed(kSignedIn);
    AppRouter& router = routed.router;
    router.go(QStringLiteral("/home/chats/find/contacts"));
    // The future belongs to this one page. It completes when the page leaves its stack, not when
    // the page is merely hidden.
    const SharedFuture<void> closed = router.closed(router.push(QStringLiteral("/home/chats/user?id=5"), 5));
    EXPECT_FALSE(closed.isCompleted());
    // Kept in its branch while another branch shows.
    router.goBranch(2);
    EXPECT_FALSE(closed.isCompleted());
    router.goBranch(0);
    router.push(QStringLiteral("/home/chats/room?id=3"));
    EXPECT_FALSE(closed.isCompleted());
    // The first pop removes room 3 and the second the user page itself, which completes the
    // future.
    router.pop();
    router.pop();
    EXPECT_TRUE(closed.isCompleted());

    // A page replaced by a go closes too; one that is in no stack is closed already.
    const SharedFuture<void> replaced = router.closed(router.push(QStringLiteral("/home/chats/user?id=6")));
    // The stack for this location is chats and the room. The user page has no place in it and is
    // dropped without a pop.
    router.go(QStringLiteral("/home/chats/room?id=3"));
    EXPECT_TRUE(replaced.isCompleted());
    // An unknown id gives a completed future, so code that waits for a page already gone does not
    // wait forever.
    EXPECT_TRUE(router.closed(999999).isCompleted());
}
