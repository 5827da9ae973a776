/*
 * Checks how the payload of an opened push notification becomes a navigation, first through the
 * plain mapping functions and then through the router inside a provider container. The fixture
 * tests fill the fake push service, call start(), and then change the session or tap, reading the
 * recorded locations after each step. Every such step settles fake time, so queued work has run
 * before anything is expected. A notification that launched the app is set before start(), since
 * the router is first listened to there.
 */
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/state/provider_container.h"
#include "core/ui/navigation.h"
#include "features/auth/data/session_controller.h"
#include "features/notifications/fake_push_service.h"
#include "features/notifications/notification_fixtures.h"
#include "features/notifications/push_tap_router.h"
#include "features/people/people_api.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace ravolin::test {
namespace {

// Malformed text gives an empty object and no error, so the literals passed here have to be valid
// JSON objects.
QJsonObject payload(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// An id may come as a number or as text: 42 and "42" both end in ?id=42, while 0, -3, 4.5 and "4x"
// give no location. A friend request needs no id, and the two call types lead nowhere even with a
// usable roomId.
TEST(PushTapLocation, FollowsTheTypeAndAWholeIdOfAtLeastOne) {
    const struct {
        const char* payload;
        std::optional<QString> location;
    } cases[] = {
        {R"({"type": "message", "roomId": 42})", u"/home/chats/room?id=42"_s},
        {R"({"type": "message", "roomId": "42"})", u"/home/chats/room?id=42"_s},
        {R"({"type": "message", "roomId": 0})", std::nullopt},
        {R"({"type": "message", "roomId": -3})", std::nullopt},
        {R"({"type": "message", "roomId": "4x"})", std::nullopt},
        {R"({"type": "message", "roomId": 4.5})", std::nullopt},
        {R"({"type": "message"})", std::nullopt},
        {R"({"type": "friend_request"})", u"/home/me/requests"_s},
        {R"({"type": "friend_accept", "userId": "7"})", u"/home/feed/user?id=7"_s},
        {R"({"type": "friend_accept"})", std::nullopt},
        {R"({"type": "comment", "postId": 9})", u"/home/feed/post?id=9"_s},
        {R"({"type": "comment", "postId": null})", std::nullopt},
        {R"({"type": "call", "callId": "c1", "roomId": 42})", std::nullopt},
        {R"({"type": "group_call", "roomId": 42})", std::nullopt},
        {R"({"roomId": 42})", std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(pushTapLocation(payload(each.payload)), each.location) << each.payload;
    }
    EXPECT_EQ(pushTapLocation(std::nullopt), std::nullopt);
    // The room is read from a message alone; the same roomId in a comment's payload gives nothing.
    EXPECT_EQ(messageRoomId(payload(R"({"type": "message", "roomId": "42"})")), 42);
    EXPECT_EQ(messageRoomId(payload(R"({"type": "comment", "roomId": 42})")), std::nullopt);
}

// The app's tap router over a push service of the test's, going to locations the test
// records; the friends lists it refreshes come from the test backend.
class PushTapRouterTest : public ::testing::Test {
protected:
    PushTapRouterTest() {
        backend.start();
        user = backend.addUser(testbackend::NewUser{u"me@example.test"_s, {}, u"Me"_s});
        client = signedInApiClient(backend, time, user.id);
    }

    // The router, made as the app view makes it.
    void start() {
        // The fixture keeps its own pointer to the fake push service, so that it can emit signals
        // the router hears. Navigation's two callbacks write to separate lists, which lets a test
        // tell going to a place from pushing a page.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sessionControllerProvider.overrideWith([] { return std::make_unique<ScriptedSession>(); }),
            pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)),
            navigationProvider.overrideWithValue(Navigation{[this](const QString& location) { went << location; },
                                                            [this](const QString& location) { pushed << location; }}),
            usersApiProvider.overrideWithValue(std::make_shared<UsersApi>(client)),
        });
        // Kept in a member, so that the router is still listened to after start() returns.
        keepRouter = container->listen(pushTapRouterProvider, [](const auto&, const auto&) {});
        time->settle();
    }
    void session(SessionState state) {
        container->read(sessionControllerProvider.notifier()).setState(std::move(state));
        time->settle();
    }
    void tap(const char* json) {
        emit push->notificationOpened(payload(json));
        time->settle();
    }
    // The account id is a fixed 1, not the seeded user's; requests are authenticated by client,
    // which was signed in with user.id.
    static SignedIn signedIn() {
        SignedIn state;
        state.account.id = 1;
        return state;
    }
    qsizetype gets(const QString& path) { return backend.received(path).size(); }

    // Declared before backend, whose initializer takes it: members are initialized in the order of
    // declaration.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    testbackend::SeededUser user;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
    std::unique_ptr<ProviderContainer> container;
    // Declared after container, so that it is released before the container is destroyed.
    Subscription keepRouter;
    QStringList went;
    QStringList pushed;
};

// Room 7 waits first, post 9 takes its place, and the unknown type replaces nothing, so the
// sign-in leads to post 9 alone.
TEST_F(PushTapRouterTest, ATapWaitsForTheSignInAndTheLatestOneWins) {
    start();
    tap(R"({"type": "message", "roomId": 7})");
    session(SignedOut{});
    // Being signed in without a profile name is not enough to release the waiting tap.
    session(NeedsProfileName{});
    tap(R"({"type": "comment", "postId": 9})");
    tap(R"({"type": "unknown", "roomId": 8})");
    EXPECT_TRUE(went.isEmpty());

    session(signedIn());
    EXPECT_EQ(went, QStringList{u"/home/feed/post?id=9"_s}) << "an unknown tap leaves the pending one";
    session(signedIn());
    EXPECT_EQ(went.size(), 1) << "carried out once";

    tap(R"({"type": "message", "roomId": "12"})");
    EXPECT_EQ(went.last(), u"/home/chats/room?id=12"_s) << "signed in, a tap is carried out at once";
    tap(R"({"type": "call", "roomId": 12})");
    EXPECT_EQ(went.size(), 2) << "an opened call notification is not this router's";
    EXPECT_TRUE(pushed.isEmpty()) << "a tap goes to its place, never on top of the page shown";
}

TEST_F(PushTapRouterTest, AFriendTapLoadsTheFriendsListsAgain) {
    start();
    session(signedIn());
    // Listening to both lists loads each of them once, which is the count the taps are measured
    // against.
    Subscription friends = container->listen(friendsProvider, [](const auto&, const auto&) {});
    Subscription requests = container->listen(friendRequestsProvider(true), [](const auto&, const auto&) {});
    ASSERT_TRUE(waitUntil([&] { return gets(u"/v1/friends"_s) == 1 && gets(u"/v1/friends/requests"_s) == 1; }));

    // Without a userId this tap has no location, so it adds nothing to went, yet it still counts
    // as a friend tap.
    tap(R"({"type": "friend_accept"})");
    tap(R"({"type": "message", "roomId": 3})");
    tap(R"({"type": "friend_request"})");
    EXPECT_EQ(went, (QStringList{u"/home/chats/room?id=3"_s, u"/home/me/requests"_s}));
    ASSERT_TRUE(waitUntil([&] { return gets(u"/v1/friends"_s) == 2 && gets(u"/v1/friends/requests"_s) == 2; }));
}

TEST_F(PushTapRouterTest, TheLaunchingNotificationIsCarriedOutAfterTheSignIn) {
    push->launch = payload(R"({"type": "friend_accept", "userId": 5})");
    start();
    // The router has had time to read the launch payload by now; only the missing sign-in holds it
    // back.
    EXPECT_TRUE(went.isEmpty());
    session(signedIn());
    EXPECT_EQ(went, QStringList{u"/home/feed/user?id=5"_s});
}

// The roomId is valid here, so it is the call type that keeps the router from moving, even once
// signed in.
TEST_F(PushTapRouterTest, AnIncomingCallThatLaunchedTheAppGoesNowhere) {
    push->launch = payload(R"({"type": "call", "callId": "c1", "roomId": 3})");
    start();
    session(signedIn());
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(PushTapRouterTest, TapsThatCannotBeReadAreLogged) {
    LogCapture log;
    push->launchFails = true;
    start();
    // No settling follows this signal, so its log line has to be written while the signal is being
    // handled.
    emit push->openedNotificationFailed(std::make_exception_ptr(StateError(u"broken"_s)));
    EXPECT_TRUE(log.contains(u"push: launch tap not read (StateError)"_s));
    EXPECT_TRUE(log.contains(u"push: tap not read (StateError)"_s));
    // Neither failure may end the listening: a later readable tap still gets through.
    session(signedIn());
    tap(R"({"type": "friend_request"})");
    EXPECT_EQ(went, QStringList{u"/home/me/requests"_s}) << "the taps are still followed";
}

} // namespace
} // namespace ravolin::test
