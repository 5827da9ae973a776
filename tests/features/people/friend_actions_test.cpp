/*
 * Runs the friend actions against the test backend and checks what each answers, what text a
 * failure gives and which watched lists it reloads. A table of cases drives most of it: each case
 * seeds a relation, starts watching, acts, and then looks at the loading flags before anything
 * else can run. Requests are counted as well, to show that watchers share a load and that an
 * action reloads no more than it should. The watching has to settle before the action, or first
 * loads would pass for reloads.
 */
#include "core/l10n/error_texts.h"
#include "core/net/api_error.h"
#include "features/people/friend_actions.h"
#include "features/people/people_api.h"
#include "people_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class FriendActionsTest : public PeopleFixture {
protected:
    // The lists a screen would watch: friends, both request lists and one user.
    struct Watched {
        Subscription friends;
        Subscription incoming;
        Subscription outgoing;
        Subscription user;
    };

    // The caller has to keep the returned subscriptions for as long as it reads the lists, because
    // a provider without a listener is dropped.
    Watched watch(qint64 userId) {
        const auto ignore = [](const auto&, const auto&) {};
        Watched watched{container->listen(friendsProvider, ignore), container->listen(friendRequestsProvider(true), ignore),
                        container->listen(friendRequestsProvider(false), ignore), container->listen(userProvider(userId), ignore)};
        // Waits for the first loads to end, so that a list found loading later was refreshed by
        // the action.
        settleLists(userId);
        return watched;
    }

    // Whether each watched list is loading again now: read right after an action, that
    // tells whether the action had refreshed it before it answered.
    QList<bool> reloading(qint64 userId) {
        // The order is friends, incoming, outgoing, user. The tests compare all four flags at
        // once.
        return {container->read(friendsProvider).isLoading(), container->read(friendRequestsProvider(true)).isLoading(),
                container->read(friendRequestsProvider(false)).isLoading(), container->read(userProvider(userId)).isLoading()};
    }

    void settleLists(qint64 userId) {
        EXPECT_TRUE(waitUntil([&] { return !reloading(userId).contains(true); }));
    }

    FriendActionsNotifier& actions() { return *container->read(friendActionsProvider); }

    qsizetype reads(const QString& path) {
        const QList<testbackend::ReceivedRequest> received = backend.received(path);
        // Counts GET alone, because sending a friend request goes to the same path as reading the
        // request lists.
        return std::count_if(received.begin(), received.end(), [](const auto& request) { return request.method == u"GET"_s; });
    }
};

struct ActionCase {
    const char* name;
    // Puts the other user in place on the backend.
    std::function<void(testbackend::TestBackend& backend, qint64 me, qint64 other)> seed;
    std::function<QCoro::Task<Friendship>(FriendActionsNotifier& actions, qint64 other)> act;
    // Set when the action should succeed. Left empty, the case expects a failure, described by the
    // three fields that follow.
    std::optional<Friendship> result;
    // Empty together with code when the failure did not come from an answer of the server, as with
    // a dropped connection.
    std::optional<int> status;
    std::optional<QString> code;
    // The English text the screen shows for the failure.
    std::optional<QString> text;
    // Expected for all four watched lists alike, after a success or a failure.
    bool refreshed;
};

} // namespace

TEST_F(FriendActionsTest, TwoWatchersOfOneUserShareOneRequest) {
    const QString path = u"/v1/users/%1"_s.arg(cy.id);
    const auto ignore = [](const std::optional<AsyncValue<User>>&, const AsyncValue<User>&) {};
    Subscription profile = container->listen(userProvider(cy.id), ignore);
    // The second listener joins the same record, so the load started for the first serves both.
    Subscription header = container->listen(userProvider(cy.id), ignore);
    EXPECT_EQ(runTask(container->readFuture(userProvider(cy.id))).displayName, u"Cy"_s);
    EXPECT_EQ(backend.received(path).size(), 1);
    EXPECT_EQ(container->read(userProvider(cy.id)).value().id, cy.id);

    // A refresh asks once for both, and a user nobody shows is not asked for at all.
    actions().refreshUser(cy.id);
    actions().refreshUser(bo.id);
    // A value alone could be the one from before the refresh, so loading must have ended too.
    ASSERT_TRUE(waitUntil([&] { return container->read(userProvider(cy.id)).hasValue() && !container->read(userProvider(cy.id)).isLoading(); }));
    EXPECT_EQ(backend.received(path).size(), 2);
    EXPECT_TRUE(backend.received(u"/v1/users/%1"_s.arg(bo.id)).isEmpty());

    // Once nobody watches, the record goes; the next watcher asks afresh.
    profile = {};
    header = {};
    // The record is not necessarily gone the moment the last subscription is released, hence the
    // wait.
    EXPECT_TRUE(waitUntil([&] { return !container->exists(userProvider(cy.id)); }));
    runTask(container->readFuture(userProvider(cy.id)));
    // The first load, the shared refresh and the load after the record was dropped make three.
    EXPECT_EQ(backend.received(path).size(), 3);
}

TEST_F(FriendActionsTest, EachActionAnswersTheFriendshipOrTheRefusalTheScreensTell) {
    using Backend = testbackend::TestBackend;
    const QList<ActionCase> cases{
        {"send", [](Backend&, qint64, qint64) {},
         [](FriendActionsNotifier& a, qint64 id) { return a.sendRequest(id); }, Friendship::outgoing, {}, {}, {}, true},
        {"accept", [](Backend& b, qint64 me, qint64 other) { b.people().requestFriendship(other, me); },
         [](FriendActionsNotifier& a, qint64 id) { return a.accept(id); }, Friendship::friends, {}, {}, {}, true},
        {"cancel my request", [](Backend& b, qint64 me, qint64 other) { b.people().requestFriendship(me, other); },
         [](FriendActionsNotifier& a, qint64 id) { return a.cancelRequest(id); }, Friendship::none, {}, {}, {}, true},
        {"decline", [](Backend& b, qint64 me, qint64 other) { b.people().requestFriendship(other, me); },
         [](FriendActionsNotifier& a, qint64 id) { return a.cancelRequest(id); }, Friendship::none, {}, {}, {}, true},
        {"unfriend", [](Backend& b, qint64 me, qint64 other) { b.people().befriend(me, other); },
         [](FriendActionsNotifier& a, qint64 id) { return a.unfriend(id); }, Friendship::none, {}, {}, {}, true},
        // The other withdrew the request meanwhile: the lists are stale, so they reload
        // before the screen tells why.
        {"accept a withdrawn request", [](Backend&, qint64, qint64) {},
         [](FriendActionsNotifier& a, qint64 id) { return a.accept(id); }, {}, 404, u"REQUEST_NOT_FOUND"_s,
         u"This request is no longer there"_s, true},
        {"send to someone who blocked me", [](Backend& b, qint64 me, qint64 other) { b.people().block(other, me); },
         [](FriendActionsNotifier& a, qint64 id) { return a.sendRequest(id); }, {}, 403, u"FRIEND_BLOCKED"_s,
         u"You can't add this person as a friend"_s, false},
        {"unfriend a deleted account", [](Backend& b, qint64, qint64 other) { b.accounts().deleteAccount(other); },
         [](FriendActionsNotifier& a, qint64 id) { return a.unfriend(id); }, {}, 404, u"USER_GONE"_s,
         u"This person deleted their account"_s, true},
        {"send past the friend limit",
         [](Backend& b, qint64, qint64) { b.failNext(testbackend::Fault::failing(u"/v1/friends/requests"_s, 409, u"FRIEND_LIMIT"_s)); },
         [](FriendActionsNotifier& a, qint64 id) { return a.sendRequest(id); }, {}, 409, u"FRIEND_LIMIT"_s,
         u"The friend limit has been reached"_s, false},
        {"send without a connection",
         [](Backend& b, qint64, qint64) { b.failNext(testbackend::Fault::dropping(u"/v1/friends/requests"_s)); },
         [](FriendActionsNotifier& a, qint64 id) { return a.sendRequest(id); }, {}, {}, {}, u"Check your internet connection"_s, false},
        {"send from a closed screen", [](Backend&, qint64, qint64) {},
         [](FriendActionsNotifier& a, qint64 id) {
             // The token is cancelled before the action starts. Such a failure carries no status,
             // no code and no text, since a closed screen has nobody to tell.
             CancelToken closed;
             closed.cancel(u"screen closed"_s);
             return a.sendRequest(id, closed);
         },
         {}, {}, {}, {}, false},
    };
    for (const ActionCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // All cases run on one backend, so each gets a user of its own, and the relation left by
        // one case can't reach the next.
        const testbackend::SeededUser other =
            backend.addUser(testbackend::NewUser{QString::fromLatin1(entry.name).replace(u' ', u'-') + u"@example.test"_s, {}, u"Other"_s});
        // Seeded before watching, so the first loads already hold the relation and nothing but the
        // action changes it.
        entry.seed(backend, me.id, other.id);
        const Watched watched = watch(other.id);
        // Forgets the first loads, which leaves the count at the end with what came after them.
        backend.clearReceived();
        std::exception_ptr failure;
        std::optional<Friendship> result;
        try {
            result = runTask(entry.act(actions(), other.id));
        } catch (...) {
            failure = std::current_exception();
        }
        // Has to come straight after the action: any further runTask would let the reloads finish,
        // and the flags would read false.
        EXPECT_EQ(reloading(other.id), QList<bool>(4, entry.refreshed));
        EXPECT_EQ(result, entry.result);
        if (entry.result) {
            // Asks the server itself, so the action can't pass by merely answering the expected
            // value. This read adds one GET on the user's path.
            EXPECT_EQ(runTask(UsersApi(client).getUser(other.id)).friendship, entry.result);
        } else {
            ASSERT_TRUE(failure);
            try {
                // Anything other than an ApiError escapes the catch below and fails the test.
                std::rethrow_exception(failure);
            } catch (const ApiError& error) {
                EXPECT_EQ(error.status(), entry.status);
                EXPECT_EQ(error.code(), entry.code);
            }
            EXPECT_EQ(errorMessage(AppLocalizationsEn(), failure), entry.text);
        }
        // Lets reloads still under way reach the backend before they are counted.
        settleLists(other.id);
        // A refresh reads each list once more; without one nothing is read again.
        const qsizetype listReads = reads(u"/v1/friends"_s) + reads(u"/v1/friends/requests"_s) + reads(u"/v1/users/%1"_s.arg(other.id));
        // A refresh makes four reads: friends, the two request lists on one path, and the user. A
        // success adds the direct read above, giving five. A refused action gives four if it
        // refreshed and none if it did not.
        EXPECT_EQ(listReads, entry.refreshed ? 4 + (entry.result ? 1 : 0) : 0);
    }
}
