/*
 * Drives the whole profile page against the test backend: friendship buttons, menu, questions,
 * errors, tabs and the times at which the user's record is read again. Each test arranges people
 * and posts on the backend, opens the page in a window of its own, and waits for a widget by its
 * key before it acts. Results are checked twice where it matters, on the page and on the backend.
 * Faults are set before the request they are meant for, and a delayed answer comes only when the
 * test moves the time on.
 */
#include "core/async/detach.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/form_error_text.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/themed_text.h"
#include "features/feed/post_list_providers.h"
#include "features/people/people_api.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/user_profile_screen.h"
#include "people/people_area.h"
#include "posts/posts_area.h"
#include "support/wait_until.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class UserProfileScreenTest : public PeopleFixture {
protected:
    UserProfileScreen* open(PeopleWindow& window, UserProfileScreen::Parameters parameters) {
        auto* screen = new UserProfileScreen(std::move(parameters), window.root());
        window.add(screen);
        return screen;
    }

    std::vector<Override> profileOverrides() { return overrides({signedInAsMe()}); }


    // The widget must exist, as its text is read without a check; the tests wait for the page to
    // show it first.
    static QString text(PeopleWindow& window, const QString& key) { return window.find<ThemedText>(key)->text(); }

    // Chooses value from the page's menu, as a click on its entry does.
    static void choose(PeopleWindow& window, const QString& value) {
        // The menu is found through the page, by the page's object name. That suits tests with one
        // page in the window.
        auto* menu = window.find<UserProfileScreen>(u"UserProfileScreen"_s)->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->objectName() == value) {
                action->trigger();
                // Returns straight after the trigger, so the loop does not go on over entries the
                // action may have changed.
                return;
            }
        }
        // FAIL, like the ASSERT above, leaves only this helper; the test itself runs on and fails
        // at its next wait.
        FAIL() << "no menu entry " << value.toStdString();
    }

    // Gives the object names of the entries in menu order, so a comparison checks both which
    // entries there are and their order.
    static QStringList menuEntries(PeopleWindow& window) {
        QStringList values;
        for (QAction* action : window.find<UserProfileScreen>(u"UserProfileScreen"_s)->findChild<QMenu*>()->actions()) {
            values << action->objectName();
        }
        return values;
    }

    QString userPath(qint64 id) const { return u"/v1/users/"_s + QString::number(id); }

    // Reads of the user's record (not of their posts).
    qsizetype recordReads(qint64 id) const {
        const QString path = userPath(id);
        const auto all = backend.received(path);
        // Only an exact match counts: a request for the same user's posts has a longer path that
        // begins with this one.
        return std::count_if(all.begin(), all.end(), [&](const testbackend::ReceivedRequest& request) { return request.path == path; });
    }
};

} // namespace

TEST_F(UserProfileScreenTest, AcceptingShowsFriendsAndThePostsAtOnceBeforeTheRecordComesBack) {
    // The request comes from Cy, so the page offers me accept and decline, where a request of mine
    // would show as sent.
    backend.people().requestFriendship(cy.id, me.id);
    backend.posts().addPost(testbackend::NewPost{cy.id, u"Cy's post"_s});
    PeopleWindow window(profileOverrides(), time);
    UserProfileScreen* screen = open(window, {.userId = cy.id});
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"acceptFriend"_s); }));
    EXPECT_TRUE(window.shows(u"declineFriend"_s));
    EXPECT_FALSE(window.shows(u"postsStat"_s));
    EXPECT_TRUE(window.shows(u"postsAfterFriends"_s));
    // Until we are friends the page does not even create the list of posts, so nothing is asked of
    // the backend that it would not show.
    EXPECT_FALSE(window.container().exists(postsPageProvider(cy.id)));

    // The record's reload after the accept is held: what shows comes from the action.
    backend.failNext(testbackend::Fault::delayed(userPath(cy.id), std::chrono::seconds(5)));
    window.tap(u"acceptFriend"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"friendsButton"_s); }));
    // The value set by the action stands in for the record until the reload arrives. Buttons,
    // stats and posts already follow it.
    EXPECT_EQ(screen->optimisticFriendship(), Friendship::friends);
    EXPECT_FALSE(window.find<QPushButton>(u"friendsButton"_s)->isEnabled());
    EXPECT_EQ(window.find<QPushButton>(u"friendsButton"_s)->text(), u"Friends"_s);
    EXPECT_FALSE(window.shows(u"acceptFriend"_s));
    EXPECT_TRUE(window.shows(u"postsStat"_s));
    EXPECT_FALSE(window.shows(u"postsAfterFriends"_s));
    ASSERT_TRUE(window.waitFor([&] { return !backend.received(userPath(cy.id) + u"/posts"_s).isEmpty(); }));
    // Proof that the checks above ran before the record came back: its answer is still held,
    // although the posts have already been asked for.
    EXPECT_EQ(backend.heldAnswers(), 1);
    EXPECT_TRUE(backend.people().areFriends(me.id, cy.id));

    // The record takes over once it comes.
    time->advance(std::chrono::seconds(5));
    // The value from the action is dropped once the record has come, and the friends button has to
    // stay through that change.
    ASSERT_TRUE(window.waitFor([&] { return !screen->optimisticFriendship(); }));
    EXPECT_TRUE(window.shows(u"friendsButton"_s));
    EXPECT_EQ(text(window, u"friendsStatLabel"_s), u"friend"_s);
}

TEST_F(UserProfileScreenTest, UnfriendingAsksFirstThenOffersAddFriendAndHidesThePosts) {
    PeopleWindow window(profileOverrides(), time);
    open(window, {.userId = bo.id});
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"friendsButton"_s); }));
    EXPECT_EQ(menuEntries(window), (QStringList{u"unfriend"_s, u"block"_s, u"report"_s}));
    // A friend's e-mail shows under the name.
    EXPECT_EQ(text(window, u"profileEmail"_s), u"bo@example.test"_s);

    choose(window, u"unfriend"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.find(u"confirmUnfriend"_s) != nullptr; }));
    // Choosing the entry only opens the question; the friendship lasts until the answer is yes.
    EXPECT_TRUE(backend.people().areFriends(me.id, bo.id));
    window.tap(u"confirmUnfriend"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"addFriend"_s); }));
    EXPECT_FALSE(backend.people().areFriends(me.id, bo.id));
    EXPECT_EQ(window.find<QPushButton>(u"addFriend"_s)->text(), u"Add friend"_s);
    EXPECT_TRUE(window.shows(u"postsAfterFriends"_s));
    EXPECT_EQ(text(window, u"postsAfterFriends"_s), u"Posts show once you are friends"_s);
    window.tap(u"profileTab-media"_s);
    // The note stands in for the posts on the media tab as well, so it has to be there still after
    // the switch.
    window.settle();
    EXPECT_TRUE(window.shows(u"postsAfterFriends"_s));
    EXPECT_FALSE(window.shows(u"profileEmail"_s));
    EXPECT_EQ(menuEntries(window), (QStringList{u"block"_s, u"report"_s}));
}

TEST_F(UserProfileScreenTest, BlockingFromTheMenuHidesTheButtonsOnceTheListHoldsThePersonAndOffersUnblock) {
    PeopleWindow window(profileOverrides(), time);
    open(window, {.userId = bo.id});
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"friendsButton"_s); }));
    choose(window, u"block"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.find(u"confirmBlock"_s) != nullptr; }));
    window.tap(u"confirmBlock"_s);
    // The menu offers unblock only once the block list holds the person, which makes it the sign
    // to wait for before looking for buttons that should be gone.
    ASSERT_TRUE(window.waitFor([&] { return menuEntries(window).contains(u"unblock"_s); }));
    EXPECT_TRUE(backend.people().isBlocked(me.id, bo.id));
    for (const QString& key : {u"friendsButton"_s, u"addFriend"_s, u"requestSent"_s, u"acceptFriend"_s, u"writeMessage"_s}) {
        EXPECT_FALSE(window.shows(key)) << key.toStdString();
    }
    EXPECT_EQ(menuEntries(window), (QStringList{u"unblock"_s, u"report"_s}));
    // Blocked: the posts tabs show nothing, not the friendship note.
    EXPECT_FALSE(window.shows(u"postsAfterFriends"_s));

    choose(window, u"unblock"_s);
    // Add friend, not the friends button: the block ended the friendship, and lifting it does not
    // bring it back.
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"addFriend"_s); }));
    EXPECT_FALSE(backend.people().isBlocked(me.id, bo.id));
}

TEST_F(UserProfileScreenTest, ASecondQuestionAnswersNoAtOnceAndTheFirstStillDecides) {
    backend.people().requestFriendship(me.id, cy.id);
    PeopleWindow window(profileOverrides(), time);
    UserProfileScreen* screen = open(window, {.userId = cy.id});
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"requestSent"_s); }));
    window.tap(u"requestSent"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.find(u"confirmCancelRequest"_s) != nullptr; }));
    // The first question is still open, so this one comes back with no and without a dialog. It
    // must not close the first question or answer it, which is why that one is confirmed next.
    EXPECT_FALSE(runTask(screen->confirm(ConfirmDialog{.title = u"Again?"_s, .confirmKey = u"second"_s})));
    EXPECT_EQ(window.find(u"second"_s), nullptr);

    window.tap(u"confirmCancelRequest"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"addFriend"_s); }));
    EXPECT_FALSE(backend.people().hasRequest(me.id, cy.id));
    // Closed, the question can be asked again.
    window.tap(u"addFriend"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"requestSent"_s); }));
    window.tap(u"requestSent"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.find(u"confirmCancelRequest"_s) != nullptr; }));
    // The answer no closes the question and leaves the request on the backend as it was.
    window.tap(u"confirmNo"_s);
    window.settle();
    EXPECT_TRUE(backend.people().hasRequest(me.id, cy.id));
}

TEST_F(UserProfileScreenTest, AGoneAccountIsNotAvailableAndAnotherFailureOffersTryAgain) {
    // Deleted before the page opens, so the very first load fails. A gone account gets a text of
    // its own without a retry, unlike the server error further down.
    backend.accounts().deleteAccount(cy.id);
    PeopleWindow window(profileOverrides(), time);
    open(window, {.userId = cy.id});
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"profileUnavailable"_s); }));
    EXPECT_EQ(text(window, u"profileUnavailable"_s), u"This profile is not available"_s);
    EXPECT_FALSE(window.shows(u"profileMenu"_s));

    backend.failNext(testbackend::Fault::failing(userPath(bo.id), 500, u"SERVER_ERROR"_s));
    // A second window with its own container loads from the start. Its language is Mongolian,
    // which shows that the error text follows the window's language.
    PeopleWindow other(profileOverrides(), time, PeopleLook{.mongolian = true});
    open(other, {.userId = bo.id});
    ASSERT_TRUE(other.waitFor([&] { return other.shows(u"profileLoadError"_s); }));
    EXPECT_EQ(other.find<FormErrorText>(u"profileErrorText"_s)->text(), u"Алдаа гарлаа. Дахин оролдоно уу"_s);
    // The fault was for one request only, so the retry loads the record.
    other.tap(u"profileRetry"_s);
    ASSERT_TRUE(other.waitFor([&] { return other.shows(u"friendsButton"_s); }));
}

TEST_F(UserProfileScreenTest, TheInitialUserShowsAtOnceAndAFailedLoadWithoutFriendshipShowsTheErrorUnderIt) {
    backend.failNext(testbackend::Fault::failing(userPath(cy.id), 500, u"SERVER_ERROR"_s));
    PeopleWindow window(profileOverrides(), time);
    User known;
    known.id = cy.id;
    known.displayName = u"Cy from the room"_s;
    // No userId is given: the page takes the id from the user it is handed.
    open(window, {.initialUser = known});
    // Checked without any wait, so the name can only come from the initial user. The record
    // replaces it later with "Cy".
    EXPECT_EQ(text(window, u"profileName"_s), u"Cy from the room"_s);
    // There is already someone to show, so the failure appears under the name instead of taking
    // the whole page. With the friendship unknown, no friendship button is offered.
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"profileActionsError"_s); }));
    EXPECT_FALSE(window.shows(u"addFriend"_s));
    window.tap(u"profileRetry"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"addFriend"_s); }));
    EXPECT_EQ(text(window, u"profileName"_s), u"Cy"_s);
    EXPECT_FALSE(window.shows(u"profileActionsError"_s));
}

TEST_F(UserProfileScreenTest, TheOwnProfileShowsNoButtonsMenuOrPresenceAndItsAboutTabListsTheEmail) {
    PeopleWindow window(profileOverrides(), time);
    UserProfileScreen* screen = open(window, {.userId = me.id, .initialTab = ProfileTab::about});
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"aboutEmail"_s); }));
    EXPECT_EQ(screen->selectedTab(), ProfileTab::about);
    // None of these fits one's own profile. The e-mail is missing under the name too, because the
    // About tab lists it.
    for (const QString& key : {u"profileMenu"_s, u"addFriend"_s, u"friendsButton"_s, u"writeMessage"_s, u"profileEmail"_s,
                               u"profileActiveNow"_s}) {
        EXPECT_FALSE(window.shows(key)) << key.toStdString();
    }
    EXPECT_EQ(text(window, u"aboutEmailValue"_s), u"me@example.test"_s);
    EXPECT_TRUE(window.shows(u"postsStat"_s));
}

TEST_F(UserProfileScreenTest, TheMediaTabLoadsPagesUntilTheViewIsFullOrTheListEnds) {
    // 7 posts at 2 to a page make 2 + 2 + 2 + 1, so four reads. The posts have no photos, which
    // leaves the media tab empty and keeps it asking until there is no next page.
    backend.posts().setPageSize(2);
    for (int i = 0; i < 7; ++i) {
        backend.posts().addPost(testbackend::NewPost{bo.id, u"Post %1"_s.arg(i)});
    }
    PeopleWindow window(profileOverrides(), time);
    open(window, {.userId = bo.id, .initialTab = ProfileTab::media});
    // Nothing fills the view, so every page loads, one after the other.
    // Only read once the page made the list: a read of no list would make one.
    ASSERT_TRUE(window.waitFor([&] {
        if (!window.container().exists(postsPageProvider(bo.id))) {
            return false;
        }
        const AsyncValue<PostsPage> page = window.container().read(postsPageProvider(bo.id));
        return page.hasValue() && !page.value().next && page.value().posts.size() == 7;
    }));
    EXPECT_EQ(backend.received(userPath(bo.id) + u"/posts"_s).size(), 4);

    // The About tab pages nothing.
    PeopleWindow about(profileOverrides(), time);
    open(about, {.userId = bo.id, .initialTab = ProfileTab::about});
    ASSERT_TRUE(about.waitFor([&] {
        return about.container().exists(postsPageProvider(bo.id)) && about.container().read(postsPageProvider(bo.id)).hasValue();
    }));
    about.settle();
    // The list is created and read on this tab too, but it stays at its first page of 2.
    EXPECT_EQ(about.container().read(postsPageProvider(bo.id)).value().posts.size(), 2);
}

TEST_F(UserProfileScreenTest, AUserShownBeforeIsFetchedAgainWhenAnotherPageOpensAndWhenTheAppComesBack) {
    const auto lifecycle = std::make_shared<AppLifecycle>();
    // The test keeps hold of the lifecycle it puts into the container, so it can report the app's
    // state changes itself.
    PeopleWindow window(overrides({signedInAsMe(), appLifecycleProvider.overrideWithValue(lifecycle)}), time);
    open(window, {.userId = bo.id});
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"friendsButton"_s); }));
    EXPECT_EQ(recordReads(bo.id), 1);

    // A second page of the same user: the record another page loaded is read again.
    open(window, {.userId = bo.id});
    // The first page is still open, so the record is already in the container; opening another
    // page asks for it again all the same.
    ASSERT_TRUE(window.waitFor([&] { return recordReads(bo.id) == 2; }));

    lifecycle->report(AppLifecycleState::inactive);
    window.settle();
    // Going inactive reads nothing; only the return does.
    EXPECT_EQ(recordReads(bo.id), 2);
    // Both pages hear of it; the one record is read once more.
    lifecycle->report(AppLifecycleState::resumed);
    ASSERT_TRUE(window.waitFor([&] { return recordReads(bo.id) == 3; }));
    window.settle();
    // Checked again after settling, since the wait above ends at the third read and would miss a
    // fourth one started by the second page.
    EXPECT_EQ(recordReads(bo.id), 3);
}
