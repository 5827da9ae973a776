/*
 * Puts the refresh of a token pair through success, timeouts, odd answers, refusals, store
 * failures and sign-outs. The usual path is signIn(), a fault armed on the backend or the secure
 * store, then refresh(), which stays pending while the test moves the fake clock and waits for
 * done(). A refresh ends in one of three ways: a rotated pair, an error that leaves the session as
 * it was, or an error that ends it and shows up in expiries. Tests that check expiries call
 * watchExpiry() before the refresh they judge.
 */
#include "core/async/run_task.h"
#include "net_fixture.h"
#include "support/log_capture.h"

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;
using testbackend::Fault;

namespace {

const QString kRefresh = QStringLiteral("/v1/auth/refresh");

class TokenRefreshTest : public NetTest {
protected:
    // The refresh is launched, not awaited, so a test can advance the clock or sign out while the
    // post is pending. The handle has a result to read once done() is true.
    Launched<void> refresh() { return launch(client->refreshOnce().wait()); }

    // The session as it was after signIn(): nothing stored, nothing expired.
    void expectSessionKept() {
        // Both halves are compared with the pair from sign-in, so a refresh that replaced just one
        // of them fails here too.
        EXPECT_EQ(client->accessToken(), tokens.accessToken);
        EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
        // Every caller runs watchExpiry() before its refresh, so an expiry would have been
        // recorded here.
        EXPECT_TRUE(expiries.isEmpty());
    }
};

} // namespace

TEST_F(TokenRefreshTest, ARefreshStoresTheRotatedPair) {
    signIn();
    auto renewed = refresh();
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    EXPECT_FALSE(renewed.failed());
    // Both are optionals that are dereferenced below; the assertion stops the test before an empty
    // one is read.
    ASSERT_TRUE(client->accessToken() && storedRefreshToken());
    EXPECT_NE(*client->accessToken(), tokens.accessToken);
    EXPECT_NE(*storedRefreshToken(), tokens.refreshToken);
    // Only the refresh token went to the secure store, and only there.
    EXPECT_EQ(secureStore->values.keys(), QStringList{kRefreshTokenKey});
}

TEST_F(TokenRefreshTest, AReceiveTimeoutIsPostedOnceMoreAtOnce) {
    signIn();
    // One hour lies far beyond the timeout, so this answer never comes in time. The fault covers a
    // single post, and the repeat is answered normally.
    backend->failNext(Fault::delayed(kRefresh, 1h));
    auto renewed = refresh();
    // The clock may move only once the client is waiting for the answer; time advanced earlier
    // would not count towards the receive timeout.
    ASSERT_TRUE(waitUntil([&] { return receivingOn(kRefresh); }));

    // The answer is overdue after 10 s, not the 20 s of other requests.
    time->advance(10s);
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    EXPECT_FALSE(renewed.failed());
    const auto posts = backend->received(kRefresh);
    ASSERT_EQ(posts.size(), 2);
    // With the first post at T, the second must arrive at exactly T + 10,000 ms: the timeout
    // itself and no pause after it.
    EXPECT_EQ(posts[0].receivedAt, posts[1].receivedAt.addMSecs(-10000));
    // The first post brought no new pair, so the repeat has to carry the same refresh token.
    EXPECT_EQ(posts[1].json().value(QStringLiteral("refreshToken")).toString(), tokens.refreshToken);
    EXPECT_NE(storedRefreshToken(), tokens.refreshToken);
}

TEST_F(TokenRefreshTest, TwoTimedOutPostsFailAsANetworkErrorAndKeepTheSession) {
    signIn();
    watchExpiry();
    // The last argument makes the fault hit two posts; otherwise the second would be answered and
    // the refresh would succeed.
    backend->failNext(Fault::delayed(kRefresh, 1h, 2));
    auto renewed = refresh();
    for (int post = 1; post <= 2; ++post) {
        // The count ties each advance to its own post. Checking receivingOn() alone could still
        // see post 1 in round 2 and move the clock too early.
        ASSERT_TRUE(waitUntil([&] { return receivedOn(kRefresh) == post && receivingOn(kRefresh); }));
        time->advance(10s);
    }
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    ASSERT_TRUE(renewed.apiError());
    EXPECT_EQ(renewed.apiError()->kind(), ApiErrorKind::network);
    EXPECT_EQ(receivedOn(kRefresh), 2);
    expectSessionKept();
}

TEST_F(TokenRefreshTest, AConnectTimeoutIsNotPostedAgain) {
    const SilentListener unreachable(SilentListener::Mode::neverConnects);
    // The client is replaced before signIn(), so the session lands in the one that refreshes.
    client = clientFor(unreachable.url());
    signIn();
    watchExpiry();
    auto renewed = refresh();
    time->advance(10s);
    // There is no waiting here: one timeout of 10 s must settle the refresh. A second attempt
    // would start another wait and done() would still be false.
    ASSERT_TRUE(renewed.done());
    ASSERT_TRUE(renewed.apiError());
    EXPECT_EQ(renewed.apiError()->kind(), ApiErrorKind::network);
    EXPECT_TRUE(client->transport().activeRequests().isEmpty());
    expectSessionKept();
}

TEST_F(TokenRefreshTest, AnAnswerWithoutARefreshTokenIsUnknownAndKeepsTheSession) {
    signIn();
    watchExpiry();
    LogCapture log;
    backend->failNext(Fault::answering(
        kRefresh, 200, QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), QStringLiteral("at")}, {QStringLiteral("userId"), 1}})));
    auto renewed = refresh();
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    ASSERT_TRUE(renewed.apiError());
    EXPECT_EQ(renewed.apiError()->kind(), ApiErrorKind::unknown);
    // The whole log is compared: one line with the error's type and nothing of the body.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("refresh: unexpected response (FormatError)")});
    expectSessionKept();
}

TEST_F(TokenRefreshTest, ANewPairThatCannotBeStoredEndsTheSession) {
    signIn();
    watchExpiry();
    LogCapture log;
    // Reads still work, so the old token can be posted and an answer comes back; it is saving the
    // new pair that fails.
    secureStore->failWrites = true;
    auto renewed = refresh();
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    // A store that fails on writing counts as an invalid refresh token, whereas one that fails on
    // reading leaves the session alone.
    EXPECT_TRUE(isInvalidRefreshToken(renewed.apiError()));
    // One expiry without a reason, since the account itself is not closed.
    EXPECT_EQ(expiries, (QList<std::optional<AccountClosed>>{std::nullopt}));
    EXPECT_FALSE(client->accessToken());
    // Deleting still works while failWrites is set, so the old refresh token is gone as well.
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("session not stored (SecureStoreError)"),
                                        QStringLiteral("refresh: new token not stored (ApiError)")}));
}

TEST_F(TokenRefreshTest, SigningOutWhileThePostIsOnTheWireEndsEveryWaiterCancelled) {
    signIn();
    watchExpiry();
    backend->failNext(Fault::delayed(kRefresh, 1h));
    auto renewed = refresh();
    // This caller joins the refresh in flight instead of posting its own, which is why the count
    // at the end is still 1.
    auto socketToken = launch(client->ensureAccessToken(tokens.accessToken));
    ASSERT_TRUE(waitUntil([&] { return receivingOn(kRefresh); }));

    runTask(client->logout());
    // Lets the cancellation reach both waiters, as the checks below do not wait for them.
    time->settle();
    EXPECT_TRUE(isCancelled(renewed.apiError()));
    EXPECT_TRUE(isCancelled(socketToken.apiError()));
    EXPECT_TRUE(client->transport().activeRequests().isEmpty());
    EXPECT_FALSE(storedRefreshToken());
    // Signing out is no expiry, so nothing is announced.
    EXPECT_TRUE(expiries.isEmpty());

    // The next refresh is a new one, with nothing to post.
    auto next = refresh();
    ASSERT_TRUE(waitUntil([&] { return next.done(); }));
    EXPECT_TRUE(isInvalidRefreshToken(next.apiError()));
    EXPECT_EQ(receivedOn(kRefresh), 1);
}

TEST_F(TokenRefreshTest, ARefusedTokenOrAClosedAccountEndsTheSession) {
    watchExpiry();
    struct Case {
        const char* email;
        std::optional<testbackend::UserStatus> status;
        std::optional<AccountClosed> reason;
    };
    const Case cases[] = {
        {"refused@example.test", std::nullopt, std::nullopt},
        {"banned@example.test", testbackend::UserStatus::banned, AccountClosed::banned},
        {"deleted@example.test", testbackend::UserStatus::deleted, AccountClosed::deleted},
    };
    for (const Case& c : cases) {
        signIn(QString::fromLatin1(c.email));
        // The list is shared by all rounds; without clearing it, the second case would find two
        // entries where one is expected.
        expiries.clear();
        if (c.status) {
            backend->accounts().setStatus(user.id, *c.status);
        } else {
            // The server no longer knows the session.
            backend->accounts().revokeSessionOf(tokens.refreshToken);
        }
        auto renewed = refresh();
        ASSERT_TRUE(waitUntil([&] { return renewed.done(); })) << c.email;
        EXPECT_TRUE(isInvalidRefreshToken(renewed.apiError())) << c.email;
        // Exactly one expiry per case, with no reason for the revoked session and with banned or
        // deleted for a closed account.
        EXPECT_EQ(expiries, (QList<std::optional<AccountClosed>>{c.reason})) << c.email;
        EXPECT_FALSE(client->accessToken()) << c.email;
        EXPECT_FALSE(storedRefreshToken()) << c.email;
    }
}

TEST_F(TokenRefreshTest, OtherServerErrorsReachTheCallersAndKeepTheSession) {
    signIn();
    watchExpiry();
    Fault limited = Fault::failing(kRefresh, 429, QStringLiteral("RATE_LIMITED"));
    limited.retryAfterSeconds = 30;
    backend->failNext(limited);
    auto renewed = refresh();
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    ASSERT_TRUE(renewed.apiError());
    EXPECT_EQ(renewed.apiError()->status(), 429);
    EXPECT_EQ(renewed.apiError()->retryAfter(), 30s);
    // An answer from the server, even an error, is not posted again; only the receive timeout is.
    EXPECT_EQ(receivedOn(kRefresh), 1);
    expectSessionKept();
}

TEST_F(TokenRefreshTest, WithoutAStoredTokenNothingIsPostedAndOnlyAHeldSessionExpires) {
    watchExpiry();
    // A start without a session: nothing to end.
    auto bare = refresh();
    ASSERT_TRUE(waitUntil([&] { return bare.done(); }));
    EXPECT_TRUE(isInvalidRefreshToken(bare.apiError()));
    EXPECT_TRUE(expiries.isEmpty());

    // An access token without its refresh token: the session is over.
    signIn();
    // Empties the store without telling the client, which still holds its access token in memory.
    secureStore->values.clear();
    auto orphan = refresh();
    ASSERT_TRUE(waitUntil([&] { return orphan.done(); }));
    EXPECT_TRUE(isInvalidRefreshToken(orphan.apiError()));
    EXPECT_EQ(expiries.size(), 1);
    EXPECT_FALSE(client->accessToken());

}

TEST_F(TokenRefreshTest, AStoreThatCannotBeReadIsOutOfReachNotTheEndOfTheSession) {
    // A locked keychain still holds the refresh token: ending the session would sign the
    // user out and wipe their data for nothing.
    watchExpiry();
    signIn(QStringLiteral("unreadable@example.test"));
    LogCapture log;
    secureStore->failReads = true;
    auto unreadable = refresh();
    ASSERT_TRUE(waitUntil([&] { return unreadable.done(); }));
    ASSERT_TRUE(unreadable.apiError());
    EXPECT_TRUE(unreadable.apiError()->isSecureStoreUnavailable());
    EXPECT_TRUE(expiries.isEmpty());
    EXPECT_EQ(client->accessToken(), tokens.accessToken);
    // This finds the token while failReads is still set, so the helper does not depend on the
    // failing read.
    EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
    EXPECT_TRUE(log.contains(QStringLiteral("refresh: stored token unreadable (SecureStoreError)")));
    EXPECT_EQ(receivedOn(kRefresh), 0);

    // Unlocked, the same session goes on.
    secureStore->failReads = false;
    auto renewed = refresh();
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    EXPECT_FALSE(renewed.failed());
    EXPECT_EQ(receivedOn(kRefresh), 1);
}

TEST_F(TokenRefreshTest, APairStoredWhileTheSessionIsClearedDoesNotOutliveTheClear) {
    signIn();
    // Held writes keep open the gap between the new access token in memory and its refresh token
    // in the store.
    secureStore->holdWrites();
    auto renewed = refresh();
    // The answer is in and its refresh token is being written.
    ASSERT_TRUE(waitUntil([&] { return client->accessToken() && *client->accessToken() != tokens.accessToken; }));
    ASSERT_EQ(receivedOn(kRefresh), 1);

    // The clear runs to its end before the held write is let go. A write that then simply finished
    // would put a refresh token back into the cleared store.
    runTask(client->clearSession());
    secureStore->releaseWrites();
    ASSERT_TRUE(waitUntil([&] { return renewed.done(); }));
    EXPECT_TRUE(isCancelled(renewed.apiError()));
    EXPECT_FALSE(client->accessToken());
    EXPECT_FALSE(storedRefreshToken());
}
