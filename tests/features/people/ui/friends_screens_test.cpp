/*
 * Drives the friends list and the friend requests screen against a test backend, from a tap on a
 * row to the request sent and the view that results. A test first puts people and requests in the
 * backend, then opens a screen in a PeopleWindow, waits for its rows and taps widgets by object
 * name. A fault has to be set before the tap whose answer it changes, and a delayed answer stays
 * held until the shared test time is advanced. Visible results are read from the window, while
 * sent requests and stored friendships are read from the backend.
 */
#include "core/ui/empty_state.h"
#include "core/ui/lazy_row_list.h"
#include "core/ui/person_tile.h"
#include "core/ui/themed_text.h"
#include "features/people/people_api.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/friend_requests_screen.h"
#include "features/people/ui/friends_screen.h"
#include "features/people/ui/people_list.h"
#include "people/people_area.h"
#include "support/wait_until.h"

#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class FriendsScreensTest : public PeopleFixture {
protected:
    // The screen is made under the window's root, so the returned pointer is good only while that
    // window lives. Nothing is waited for here: the caller must wait for a row or an empty view
    // before it taps.
    template <typename Screen>
    Screen* open(PeopleWindow& window) {
        auto* screen = new Screen(window.root());
        window.add(screen);
        return screen;
    }


    // Someone new who asked me for friendship.
    qint64 asker(const QString& name) {
        const qint64 id = backend.addUser(testbackend::NewUser{name.toLower() + u"@example.test"_s, {}, name}).id;
        backend.people().requestFriendship(id, me.id);
        return id;
    }

    // Requests received on exactly this path.
    qsizetype received(const QString& path) const {
        const auto all = backend.received(path);
        // The exact comparison keeps the two lists apart: "/v1/friends" is also the start of
        // "/v1/friends/requests", and a looser match would count a request for one as a request
        // for the other.
        return std::count_if(all.begin(), all.end(), [&](const testbackend::ReceivedRequest& request) { return request.path == path; });
    }

    // Builds the object name of a row or of its button: "accept-" with id 12 gives "accept-12".
    static QString key(const char* prefix, qint64 id) { return QString::fromLatin1(prefix) + QString::number(id); }
};

} // namespace

TEST_F(FriendsScreensTest, AnAcceptedRequestIsOffWhileItRunsThenLeavesReceivedAndShowsInFriends) {
    const qint64 dee = asker(u"Dee"_s);
    // Eve is the control: her row must stay usable while Dee's is busy, and must remain after
    // Dee's has gone.
    const qint64 eve = asker(u"Eve"_s);
    PeopleWindow window(overrides(), time);
    auto* screen = open<FriendRequestsScreen>(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(key("person-", dee)); }));
    EXPECT_EQ(window.find<QPushButton>(key("accept-", dee))->text(), u"Accept"_s);
    EXPECT_EQ(window.find<QPushButton>(key("decline-", dee))->text(), u"Decline"_s);

    // The answer is held for two seconds of test time, which gives the checks below a stable
    // moment in which the accept is still running.
    backend.failNext(testbackend::Fault::delayed(u"/v1/friends/requests/%1/accept"_s.arg(dee), std::chrono::seconds(2)));
    window.tap(key("accept-", dee));
    // One held answer proves that the request has reached the backend, so the busy state is not
    // read too early.
    ASSERT_TRUE(window.waitFor([&] { return backend.heldAnswers() == 1; }));
    EXPECT_EQ(screen->busyIds(), QSet<qint64>{dee});
    EXPECT_FALSE(window.find<QPushButton>(key("accept-", dee))->isEnabled());
    EXPECT_FALSE(window.find<QPushButton>(key("decline-", dee))->isEnabled());
    EXPECT_TRUE(window.find<QPushButton>(key("accept-", eve))->isEnabled());
    // Advancing by the full delay lets the answer go; the row leaves only after that.
    time->advance(std::chrono::seconds(2));
    ASSERT_TRUE(window.waitFor([&] { return window.find(key("person-", dee)) == nullptr; }));
    EXPECT_TRUE(screen->busyIds().isEmpty());
    EXPECT_TRUE(window.shows(key("person-", eve)));
    EXPECT_TRUE(window.snacks().currentText().isEmpty());

    // A separate window opened after the accept shows what the friends list loads now: Dee next to
    // Bo, who was a friend already.
    PeopleWindow friends(overrides(), time);
    open<FriendsScreen>(friends);
    ASSERT_TRUE(friends.waitFor([&] { return friends.shows(key("person-", dee)); }));
    EXPECT_TRUE(friends.shows(key("person-", bo.id)));
}

TEST_F(FriendsScreensTest, DeclineAndCancelSendTheSameDeleteFromTheirTabs) {
    const qint64 dee = asker(u"Dee"_s);
    // The first argument is the one who asks, so this request is outgoing for me, while Dee's is
    // incoming.
    backend.people().requestFriendship(me.id, cy.id);
    PeopleWindow window(overrides(), time);
    auto* screen = open<FriendRequestsScreen>(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(key("decline-", dee)); }));
    window.tap(key("decline-", dee));
    // The empty view belongs to the tab in sight: my request to Cy still exists, yet the received
    // tab has nothing left.
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"noRequests"_s); }));

    window.tap(u"outgoingTab"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(key("cancel-", cy.id)); }));
    EXPECT_EQ(window.find<QPushButton>(key("cancel-", cy.id))->text(), u"Cancel request"_s);
    window.tap(key("cancel-", cy.id));
    // Both conditions are needed before the backend is read: the row must be gone and the action
    // must have ended.
    ASSERT_TRUE(window.waitFor([&] { return screen->busyIds().isEmpty() && window.find(key("person-", cy.id)) == nullptr; }));

    const auto declined = backend.received(u"/v1/friends/requests/%1"_s.arg(dee));
    const auto cancelled = backend.received(u"/v1/friends/requests/%1"_s.arg(cy.id));
    // These sizes are asserted, not just expected, because front() on an empty list is undefined.
    ASSERT_EQ(declined.size(), 1);
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(declined.front().method, u"DELETE"_s);
    EXPECT_EQ(cancelled.front().method, u"DELETE"_s);
    EXPECT_FALSE(backend.people().hasRequest(dee, me.id));
    EXPECT_FALSE(backend.people().hasRequest(me.id, cy.id));
}

TEST_F(FriendsScreensTest, AFailureWithATextIsToldButACancelledOrTextlessOneIsNot) {
    const qint64 dee = asker(u"Dee"_s);
    PeopleWindow window(overrides(), time);
    auto* screen = open<FriendRequestsScreen>(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(key("accept-", dee)); }));

    // Withdrawn meanwhile: the server's refusal has a text.
    backend.people().requestFriendship(dee, me.id);
    // Dee withdraws through her own client, and the id she passes is mine, the other side of the
    // request. The open window is not reloaded, so its accept button is still there to tap.
    runTask(UsersApi(clientOf(dee)).deleteFriendRequest(me.id));
    window.tap(key("accept-", dee));
    ASSERT_TRUE(window.waitFor([&] { return !window.snacks().currentText().isEmpty(); }));
    EXPECT_EQ(window.snacks().currentText(), u"This request is no longer there"_s);
    // The snack is cleared so that the last check of this test can only see one raised by the
    // second accept.
    window.snacks().hideCurrent();

    // Cancelled on the wire (sign-out) and a failure with no text of its own: no snack.
    const qint64 eve = asker(u"Eve"_s);
    // The list was loaded before Eve asked; without this reload her row would not be there to wait
    // for.
    window.container().invalidate(friendRequestsProvider(true));
    ASSERT_TRUE(window.waitFor([&] { return window.shows(key("accept-", eve)); }));
    backend.failNext(testbackend::Fault::delayed(u"/v1/friends/requests/%1/accept"_s.arg(eve), std::chrono::seconds(3)));
    window.tap(key("accept-", eve));
    ASSERT_TRUE(window.waitFor([&] { return backend.heldAnswers() == 1; }));
    // Test time is never advanced in this test, so the three-second delay cannot run out. Clearing
    // the session is what ends the running accept.
    runTask(client->clearSession());
    ASSERT_TRUE(window.waitFor([&] { return screen->busyIds().isEmpty(); }));
    // Eve's request was not accepted, so her row stays and can be tapped again.
    EXPECT_TRUE(window.find<QPushButton>(key("accept-", eve))->isEnabled());
    EXPECT_TRUE(window.snacks().currentText().isEmpty());
}

TEST_F(FriendsScreensTest, AFriendsRowOpensTheProfileInTheMeBranchWithTheUserAtOnce) {
    PeopleWindow window(overrides(), time);
    open<FriendsScreen>(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(key("person-", bo.id)); }));
    EXPECT_EQ(window.find<PersonTile>(key("person-", bo.id))->titleLabel()->text(), u"Bo"_s);
    window.tap(key("person-", bo.id));
    // There is no wait between the tap and this check: the navigation must be recorded by the time
    // the tap returns.
    EXPECT_EQ(window.navigations, QStringList{u"push /home/me/user?id=%1"_s.arg(bo.id)});
    ASSERT_EQ(window.extras.size(), 1);
    // The pointer form of any_cast gives null for another type instead of throwing, hence the
    // assertion before it is read. It points into window.extras and copies nothing.
    const User* passed = std::any_cast<User>(&window.extras.front());
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(passed->id, bo.id);
    EXPECT_EQ(passed->displayName, u"Bo"_s);
    EXPECT_EQ(passed->friendship, Friendship::friends);
}

TEST_F(FriendsScreensTest, ListsLoadedElsewhereLoadAgainWhenAScreenOpensAndNothingIsMadeOtherwise) {
    // Nothing loaded: opening makes only what the screen watches.
    PeopleWindow window(overrides(), time);
    refreshPeopleListsIfLoaded(window.container(), window.root());
    // Settling gives a load that was put off the chance to show itself before the providers are
    // checked for absence.
    window.settle();
    EXPECT_FALSE(window.container().exists(friendsProvider));
    EXPECT_FALSE(window.container().exists(friendRequestsProvider(true)));

    // The friends and the received requests kept alive elsewhere (the counts of the
    // activity): both load again after the turn in which the screen opened, once each.
    const Subscription friendsHeld = window.container().listen(friendsProvider, [](const auto&, const auto&) {});
    const Subscription requestsHeld = window.container().listen(friendRequestsProvider(true), [](const auto&, const auto&) {});
    // Both first loads must have finished before the record is cleared, or their own requests
    // would be counted as reloads.
    ASSERT_TRUE(window.waitFor([&] {
        return window.container().read(friendsProvider).hasValue() && window.container().read(friendRequestsProvider(true)).hasValue();
    }));
    backend.clearReceived();
    open<FriendsScreen>(window);
    ASSERT_TRUE(window.waitFor([&] { return received(u"/v1/friends/requests"_s) == 1 && received(u"/v1/friends"_s) == 1; }));
    // The wait above ends as soon as each count is one; settling and counting again catches a
    // second, later load.
    window.settle();
    EXPECT_EQ(received(u"/v1/friends/requests"_s), 1);
    EXPECT_EQ(received(u"/v1/friends"_s), 1);
}

TEST_F(FriendsScreensTest, EmptyListsAndAFailureHaveTheirOwnViews) {
    // Bo is the only friend at the start, so blocking him is what empties the friends list in the
    // second window.
    backend.people().block(me.id, bo.id);
    // The fault is used up by the first load, so the tap on retry gets a normal answer.
    backend.failNext(testbackend::Fault::failing(u"/v1/friends/requests"_s, 500, u"SERVER_ERROR"_s));
    PeopleWindow window(overrides(), time, PeopleLook{.mongolian = true});
    open<FriendRequestsScreen>(window);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"peopleError"_s); }));
    // The user reads a general sentence in the active language, not the server's code.
    EXPECT_EQ(window.findShown<EmptyState>(u"peopleError"_s)->titleLabel()->text(), u"Алдаа гарлаа. Дахин оролдоно уу"_s);
    window.tap(u"retry"_s);
    ASSERT_TRUE(window.waitFor([&] { return window.shows(u"noRequests"_s); }));
    EXPECT_EQ(window.find<ThemedText>(u"requestsTitle"_s)->text(), u"Найзын хүсэлтүүд"_s);

    PeopleWindow friends(overrides(), time);
    open<FriendsScreen>(friends);
    ASSERT_TRUE(friends.waitFor([&] { return friends.shows(u"noFriends"_s); }));
    EXPECT_EQ(friends.find<EmptyState>(u"noFriends"_s)->titleLabel()->text(), u"No friends yet"_s);
}

TEST_F(FriendsScreensTest, OnlyTheRowsInSightExist) {
    for (int i = 0; i < 300; ++i) {
        const qint64 id = backend.addUser(testbackend::NewUser{u"friend%1@example.test"_s.arg(i), {}, u"Friend %1"_s.arg(i)}).id;
        backend.people().befriend(me.id, id);
    }
    PeopleWindow window(overrides(), time);
    auto* screen = open<FriendsScreen>(window);
    // The 300 made here and Bo from the fixture give 301 users, with row indexes 0 to 300.
    ASSERT_TRUE(window.waitFor([&] { return screen->body()->users().size() == 301; }));
    LazyRowList* rows = screen->body()->rows();
    // The division drops the remainder and the 2 leaves room for rows cut off at the top and
    // bottom: a viewport 640 high allows 640 / 64 + 2 = 12 rows out of 301.
    EXPECT_LE(rows->rowsInSight().size(), rows->viewport()->height() / 64 + 2);
    rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
    // The rows for the new scroll position are checked only after the window has settled.
    window.settle();
    EXPECT_TRUE(rows->rowsInSight().contains(300));
    EXPECT_FALSE(rows->rowsInSight().contains(0));
    EXPECT_LE(rows->rowsInSight().size(), rows->viewport()->height() / 64 + 2);
}
