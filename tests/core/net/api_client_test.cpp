/*
 * Drives the API client against the fixture's test backend and checks both what reached the server
 * and what the caller got back. Most tests sign in, queue a fault with failNext, start a request,
 * then wait for it or move fake time before comparing the recorded requests with the outcome.
 * Between them they cover the bearer header, the refresh and single repeat after a 401, the
 * retries of a GET, and the ways a request is cancelled. Order matters throughout: a fault has to
 * be queued before the request it is meant for, and tokens are expired only after sign-in.
 */
#include "core/async/cancelled.h"
#include "core/async/run_task.h"
#include "core/net/session.h"
#include "net_fixture.h"
#include "support/log_capture.h"

#include <QJsonArray>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testbackend::Fault;

namespace {

// The backend really serves this path, so without a queued fault a GET answers with the user's id
// and a PATCH with the changed bio.
const QString kMe = QStringLiteral("/v1/me");
const QString kRefresh = QStringLiteral("/v1/auth/refresh");

QByteArray bearer(const QString& token) {
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

class ApiClientTest : public NetTest {};

} // namespace

TEST_F(ApiClientTest, AuthPathsCarryNoBearerAndEveryOtherPathCarriesExactlyOne) {
    signIn();
    struct Case {
        QString path;
        std::optional<QByteArray> authorization;
    };
    // "/v1/authors/1" begins with the same letters as the auth paths. A client that matched on
    // "/v1/auth" without the slash after it would leave out the bearer there.
    const Case cases[] = {
        {QStringLiteral("/v1/auth/firebase"), std::nullopt},
        {QStringLiteral("/v1/auth/refresh"), std::nullopt},
        {QStringLiteral("/v1/authors/1"), bearer(tokens.accessToken)},
        {QStringLiteral("/v1/chats"), bearer(tokens.accessToken)},
    };
    for (const Case& c : cases) {
        // The canned answer keeps the outcome independent of whether the backend knows the path;
        // only the request sent is under test.
        backend->failNext(Fault::answering(c.path, 200, QJsonDocument(QJsonObject{})));
        // A stale header of the caller's own never survives next to the bearer.
        runTask(client->post(c.path, QJsonObject{}, {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer stale")}}));
        // Each path in the table is used once in this loop, so exactly one request is recorded
        // without clearing in between.
        const auto received = backend->received(c.path);
        ASSERT_EQ(received.size(), 1) << c.path.toStdString();
        int authorizationHeaders = 0;
        for (const auto& [name, value] : received.front().headers) {
            // Counted over the raw list and without regard to case, because a lookup by name gives
            // one value and could hide a second Authorization header.
            authorizationHeaders += name.compare("authorization", Qt::CaseInsensitive) == 0 ? 1 : 0;
        }
        if (c.authorization) {
            EXPECT_EQ(received.front().header("authorization"), c.authorization) << c.path.toStdString();
            EXPECT_EQ(authorizationHeaders, 1) << c.path.toStdString();
        } else {
            // On an auth path the client neither adds a bearer nor strips the caller's header, so
            // the stale value arrives unchanged.
            EXPECT_EQ(received.front().header("authorization"), QByteArrayLiteral("Bearer stale")) << c.path.toStdString();
        }
    }
    // Without the caller's header an auth path goes out with none at all.
    backend->failNext(Fault::answering(QStringLiteral("/v1/auth/firebase"), 200, QJsonDocument(QJsonObject{})));
    runTask(client->post(QStringLiteral("/v1/auth/firebase"), QJsonObject{}));
    // The loop already sent one request to this path, with the stale header, so last() picks the
    // one just made.
    EXPECT_FALSE(backend->received(QStringLiteral("/v1/auth/firebase")).last().header("authorization"));
}

TEST_F(ApiClientTest, WithoutAnAccessTokenARequestGoesOutBareAndIts401StartsARefresh) {
    // A restart: only the refresh token survived, in the secure store.
    user = backend->addUser({QStringLiteral("ada@example.test"), {}, QStringLiteral("Ada")});
    tokens = backend->issueSession(user.id);
    // Writing into the store directly, not through storeSession, leaves the client with no access
    // token in memory, as after a restart.
    secureStore->values.insert(kRefreshTokenKey, tokens.refreshToken);

    const QJsonObject me = runTask(client->get(kMe));
    EXPECT_EQ(me.value(QStringLiteral("id")).toInteger(), user.id);

    const auto attempts = backend->received(kMe);
    // The first attempt goes out bare and gets a 401, the refresh follows, and the second attempt
    // carries the new token.
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_FALSE(attempts[0].header("authorization"));
    ASSERT_TRUE(client->accessToken());
    EXPECT_EQ(attempts[1].header("authorization"), bearer(*client->accessToken()));
    const auto refreshes = backend->received(kRefresh);
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].json().value(QStringLiteral("refreshToken")).toString(), tokens.refreshToken);
    // The refresh token travels in the body alone; the refresh call is itself an auth path and
    // gets no bearer.
    EXPECT_FALSE(refreshes[0].header("authorization"));
    // The rotated token replaced the old one in the secure store.
    ASSERT_TRUE(storedRefreshToken());
    EXPECT_NE(*storedRefreshToken(), tokens.refreshToken);
}

TEST_F(ApiClientTest, TwoRequestsRefusedTogetherShareOneRefreshAndAreEachRepeatedOnce) {
    signIn();
    // Only the backend's view changes. The client still holds the old token and sends it, so both
    // requests below are refused.
    backend->accounts().expireAccessTokens();

    // Both requests start before either is waited for, so both are sent with the old token and
    // need the same refresh.
    auto first = launch(client->get(kMe));
    auto second = launch(client->patch(kMe, std::nullopt, QJsonObject{{QStringLiteral("bio"), QStringLiteral("hi")}}));
    ASSERT_TRUE(waitUntil([&] { return first.done() && second.done(); }));

    EXPECT_EQ(first.value().value(QStringLiteral("id")).toInteger(), user.id);
    EXPECT_EQ(second.value().value(QStringLiteral("bio")).toString(), QStringLiteral("hi"));
    EXPECT_EQ(receivedOn(kRefresh), 1);
    const auto attempts = backend->received(kMe);
    // Two requests with two attempts each make 4. They are counted by token, not by position,
    // since the order in which the two requests arrive is not fixed.
    ASSERT_EQ(attempts.size(), 4);
    int withOld = 0;
    int withNew = 0;
    for (const auto& attempt : attempts) {
        // The fixture's tokens still hold the values from sign-in, so they stand for the old token
        // after the client has moved on.
        withOld += attempt.header("authorization") == bearer(tokens.accessToken) ? 1 : 0;
        withNew += attempt.header("authorization") == bearer(*client->accessToken()) ? 1 : 0;
    }
    EXPECT_EQ(withOld, 2);
    EXPECT_EQ(withNew, 2);
}

TEST_F(ApiClientTest, A401ArrivingAfterAnotherRequestStoredANewTokenIsRepeatedWithoutARefresh) {
    signIn();
    backend->accounts().expireAccessTokens();
    Fault slow = Fault::delayed(kMe, 5s);
    // Limiting the fault to PATCH lets the GET on the same path pass it and be answered at once.
    slow.method = QStringLiteral("PATCH");
    backend->failNext(slow);

    auto late = launch(client->patch(kMe, std::nullopt, QJsonObject{{QStringLiteral("bio"), QStringLiteral("late")}}));
    // The PATCH has to be on the server with the old token before the GET starts, or it could go
    // out with the refreshed one and never see a 401.
    ASSERT_TRUE(waitUntil([&] { return receivedOn(kMe) == 1; }));
    auto early = launch(client->get(kMe));
    ASSERT_TRUE(waitUntil([&] { return early.done(); }));
    EXPECT_FALSE(early.failed());
    EXPECT_EQ(receivedOn(kRefresh), 1);

    // The held PATCH is answered now, with a 401 for the old token.
    time->advance(5s);
    ASSERT_TRUE(waitUntil([&] { return late.done(); }));
    EXPECT_EQ(late.value().value(QStringLiteral("bio")).toString(), QStringLiteral("late"));
    // Still 1: the refused token is no longer the client's current one, so the PATCH is repeated
    // with the stored token instead of starting a second refresh.
    EXPECT_EQ(receivedOn(kRefresh), 1);
    EXPECT_EQ(backend->received(kMe).last().header("authorization"), bearer(*client->accessToken()));
}

TEST_F(ApiClientTest, ASecond401AfterTheRepeatReachesTheCaller) {
    signIn();
    // The count of 2 covers the first attempt and the repeat. With 1, the repeat would succeed
    // after the refresh and no error would reach the caller.
    backend->failNext(Fault::failing(kMe, 401, QStringLiteral("UNAUTHORIZED"), 2));
    auto request = launch(client->get(kMe));
    ASSERT_TRUE(waitUntil([&] { return request.done(); }));
    ASSERT_TRUE(request.apiError());
    EXPECT_EQ(request.apiError()->status(), 401);
    EXPECT_EQ(request.apiError()->code(), QStringLiteral("UNAUTHORIZED"));
    // Two sends and one refresh show that the second 401 ends the sequence and does not start
    // another round.
    EXPECT_EQ(receivedOn(kMe), 2);
    EXPECT_EQ(receivedOn(kRefresh), 1);
}

TEST_F(ApiClientTest, AGetIsRetriedAfter500MsAndThen1000MsOnNetworkFailures) {
    signIn();
    // Two cut answers use up both retries: sends 1 and 2 fail, and send 3 meets no fault and is
    // answered.
    backend->failNext(Fault::cuttingShort(kMe, 2));
    auto recovered = launch(client->get(kMe));
    drive(recovered);
    EXPECT_EQ(recovered.value().value(QStringLiteral("id")).toInteger(), user.id);
    auto sends = backend->received(kMe);
    ASSERT_EQ(sends.size(), 3);
    // The gaps can be compared exactly because the test moves time itself, so no real delay adds
    // to them.
    EXPECT_EQ(sends[0].receivedAt.msecsTo(sends[1].receivedAt), 500);
    EXPECT_EQ(sends[1].receivedAt.msecsTo(sends[2].receivedAt), 1000);

    // A third failure is the caller's.
    backend->clearReceived();
    backend->failNext(Fault::cuttingShort(kMe, 3));
    auto failed = launch(client->get(kMe));
    drive(failed);
    ASSERT_TRUE(failed.apiError());
    EXPECT_EQ(failed.apiError()->kind(), ApiErrorKind::network);
    sends = backend->received(kMe);
    // Three sends again, 500 + 1000 = 1500 ms from first to last, and no fourth: the third failure
    // is handed over at once.
    ASSERT_EQ(sends.size(), 3);
    EXPECT_EQ(sends[0].receivedAt.msecsTo(sends[2].receivedAt), 1500);
}

TEST_F(ApiClientTest, PostPutPatchAndDeleteAreNeverRetried) {
    signIn();
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
        const QString path = QStringLiteral("/v1/things/") + QLatin1String(method);
        // An answer cut short and a dropped connection both end as network errors, the kind a GET
        // is retried on. Three faults are queued so that a wrongly repeated send would fail too.
        for (const Fault& fault : {Fault::cuttingShort(path, 3), Fault::dropping(path, 3)}) {
            backend->clearReceived();
            // One send uses one of the three queued faults. The rest must go before the next
            // round, which uses the same path with another fault.
            backend->clearFaults();
            backend->failNext(fault);
            auto request = launch(client->request(method, path, std::nullopt, {}, {}, QJsonObject{{QStringLiteral("n"), 1}}));
            drive(request);
            ASSERT_TRUE(request.apiError()) << method;
            EXPECT_EQ(request.apiError()->kind(), ApiErrorKind::network) << method;
            // Five seconds is well past the 500 and 1000 ms waits of a GET, so a retry that was
            // merely delayed would be counted below.
            time->advance(5s);
            EXPECT_EQ(receivedOn(path), 1) << method;
        }
    }
}

TEST_F(ApiClientTest, ABodyThatIsNotAnObjectGivesAnEmptyMap) {
    signIn();
    // The array is valid JSON with a 200, so this is no error; get answers objects only and gives
    // an empty one in its place.
    backend->failNext(Fault::answering(QStringLiteral("/v1/list"), 200, QJsonDocument(QJsonArray{1, 2})));
    EXPECT_EQ(runTask(client->get(QStringLiteral("/v1/list"))), QJsonObject());
    // DELETE /v1/me answers 204 without a body.
    EXPECT_EQ(runTask(client->deleteResource(kMe)), QJsonObject());
}

TEST_F(ApiClientTest, GetTextAnswersTheBodyAsItCameAndFailsAsGetDoes) {
    signIn();
    backend->failNext(Fault::answering(QStringLiteral("/v1/list"), 200, QJsonDocument(QJsonArray{1, u"\u00e9"_s})));
    const QByteArray text = runTask(client->getText(QStringLiteral("/v1/list")));
    // Comparing parsed values leaves the backend's spacing out of it, while the accented letter
    // shows that the UTF-8 bytes came through. The extra parentheses stop the macro from splitting
    // at the comma inside the braces.
    EXPECT_EQ(QJsonDocument::fromJson(text).array(), (QJsonArray{1, u"\u00e9"_s})) << text.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(runTask(client->getText(kMe))).object().value("id"_L1).toInteger(), user.id);

    // An error answer still reads as the server's error, after the one refresh and repeat.
    backend->failNext(Fault::failing(kMe, 401, QStringLiteral("UNAUTHORIZED"), 2));
    auto refused = launch(client->getText(kMe));
    ASSERT_TRUE(waitUntil([&] { return refused.done(); }));
    ASSERT_TRUE(refused.apiError());
    EXPECT_EQ(refused.apiError()->status(), 401);
    EXPECT_EQ(refused.apiError()->code(), QStringLiteral("UNAUTHORIZED"));
    EXPECT_EQ(receivedOn(kRefresh), 1);
}

TEST_F(ApiClientTest, AScreenTokenEndsItsRequestsAndTheirWaitsAsCancelled) {
    signIn();
    CancelToken screen;

    // On the wire: both requests of the screen end at once.
    backend->failNext(Fault::delayed(kMe, 1h, 2));
    // Both answers are held for an hour of fake time that never passes, so only the token can end
    // these requests.
    auto first = launch(client->get(kMe, {}, screen));
    auto second = launch(client->patch(kMe, screen, QJsonObject{{QStringLiteral("bio"), QStringLiteral("x")}}));
    // Cancelling before both requests arrive would test the unsent case, which is checked
    // separately below.
    ASSERT_TRUE(waitUntil([&] { return receivedOn(kMe) == 2; }));
    screen.cancel(QStringLiteral("profile-edit closed"));
    // Settling lets the pending steps run without moving the clock, so the requests must end with
    // no timeout to help them.
    time->settle();
    EXPECT_TRUE(isCancelled(first.apiError()));
    EXPECT_TRUE(isCancelled(second.apiError()));
    EXPECT_TRUE(client->transport().activeRequests().isEmpty());

    // A token cancelled beforehand sends nothing.
    backend->clearReceived();
    // The token stays cancelled after its first use, so the same one serves here.
    auto early = launch(client->get(kMe, {}, screen));
    time->settle();
    EXPECT_TRUE(isCancelled(early.apiError()));
    EXPECT_EQ(receivedOn(kMe), 0);
}

TEST_F(ApiClientTest, AScreenTokenEndsARetryWaitAndARefreshWaitAtOnce) {
    // Waiting to retry: a GET whose connection never stands fails at its connect timeout
    // and waits for its retry, all on fake time.
    const SilentListener silent(SilentListener::Mode::neverConnects);
    const std::shared_ptr<ApiClient> unreachable = clientFor(silent.url());
    // Taken once the client exists and before its request, so the one extra timer seen later can
    // only belong to the retry wait.
    const int idleTimers = time->activeTimers();
    CancelToken retryScreen;
    auto retrying = launch(unreachable->get(kMe, {}, retryScreen));
    time->advance(HttpTimeouts{}.connect);
    // Together these three checks pin the state: the request is not finished, nothing is on the
    // wire, and one timer runs. That is the wait before the retry, not the connect attempt.
    ASSERT_FALSE(retrying.done());
    ASSERT_TRUE(unreachable->transport().activeRequests().isEmpty());
    ASSERT_EQ(time->activeTimers(), idleTimers + 1);
    retryScreen.cancel(QStringLiteral("chat-7 closed"));
    time->settle();
    EXPECT_TRUE(isCancelled(retrying.apiError()));
    // The delay stopped with the wait, and no retry goes out.
    EXPECT_EQ(time->activeTimers(), idleTimers);
    time->advance(5s);
    EXPECT_TRUE(unreachable->transport().activeRequests().isEmpty());

    // Waiting for a refresh: the request gives up, the refresh goes on for everyone else.
    // Each wait on the network below is for a state that stays until the test moves on.
    signIn();
    backend->accounts().expireAccessTokens();
    backend->failNext(Fault::delayed(kRefresh, 2s));
    CancelToken refreshScreen;
    auto waiting = launch(client->get(kMe, {}, refreshScreen));
    // A recorded refresh means the GET has already had its 401 and is now waiting for the refresh.
    ASSERT_TRUE(waitUntil([&] { return receivedOn(kRefresh) == 1; }));
    refreshScreen.cancel(QStringLiteral("compose closed"));
    time->settle();
    EXPECT_TRUE(isCancelled(waiting.apiError()));
    // The refresh is still held, so this is the expired token; a change from it shows that the
    // refresh finished without its first waiter.
    const QString oldAccessToken = *client->accessToken();
    time->advance(2s);
    ASSERT_TRUE(waitUntil([&] { return client->accessToken() != oldAccessToken; }));
    // Only the refused attempt was sent. The repeat that would follow the refresh is dropped with
    // the cancelled request.
    EXPECT_EQ(receivedOn(kMe), 1);
}

TEST_F(ApiClientTest, AClientThatClosesOrGoesEndsItsRequestsAndWaitsAsCancelledAndItsOtherStepsQuietly) {
    const SilentListener silent(SilentListener::Mode::neverConnects);
    // Taken before either client exists, so a timer left over from one round also shows in the
    // next.
    const int idleTimers = time->activeTimers();
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        std::shared_ptr<ApiClient> unreachable = clientFor(silent.url());
        auto waitingToRetry = launch(unreachable->get(kMe));
        // Takes the first request past its connect timeout into the retry wait. The second is
        // launched only afterwards, so its own timeout has not run out and it is still on the
        // wire.
        time->advance(HttpTimeouts{}.connect);
        auto onTheWire = launch(unreachable->get(QStringLiteral("/v1/feed")));
        // Holding the write stops storeSession midway, which gives a third kind of pending step to
        // end.
        secureStore->holdWrites();
        auto storing = launch(unreachable->storeSession(Session(QStringLiteral("a1"), QStringLiteral("r1"), 7)));
        ASSERT_FALSE(waitingToRetry.done());
        ASSERT_EQ(unreachable->transport().activeRequests().size(), 1);

        if (destroyed) {
            // This must drop the last owner: a pending step that kept the client alive would leave
            // the requests waiting and fail the checks below.
            unreachable.reset();
        } else {
            unreachable->close();
        }
        // Released only after the client has closed or gone, so the rest of storeSession would
        // have to run on an ended client.
        secureStore->releaseWrites();
        time->settle();
        EXPECT_TRUE(isCancelled(waitingToRetry.apiError()));
        EXPECT_TRUE(isCancelled(onTheWire.apiError()));
        ASSERT_TRUE(storing.failed());
        // A step that is not a request ends with LifetimeEnded, where the two requests end with a
        // cancelled ApiError.
        EXPECT_THROW(std::rethrow_exception(storing.error()), LifetimeEnded);
        EXPECT_EQ(time->activeTimers(), idleTimers);
        if (!destroyed) {
            EXPECT_TRUE(unreachable->transport().activeRequests().isEmpty());
            // Nothing settles between launch and check, so a closed client has to refuse the
            // request at once.
            EXPECT_TRUE(isCancelled(launch(unreachable->get(kMe)).apiError()));
        }
    }
}

TEST_F(ApiClientTest, ClearingTheSessionCancelsRequestsOnTheWireAndEndsRetryWaits) {
    signIn();
    CancelToken screen;
    QStringList screenReasons;
    screen.onCancel([&](const QString& reason) { screenReasons.append(reason); });
    backend->failNext(Fault::delayed(kMe, 1h));
    auto onTheWire = launch(client->get(kMe, {}, screen));
    backend->failNext(Fault::cuttingShort(QStringLiteral("/v1/feed")));
    auto inRetryWait = launch(client->get(QStringLiteral("/v1/feed")));
    // The three conditions hold together only when the first request is on the server and the feed
    // request has failed and left the transport to wait for its retry.
    ASSERT_TRUE(waitUntil([&] {
        return receivingOn(kMe) && receivedOn(QStringLiteral("/v1/feed")) == 1 && client->transport().activeRequests().size() == 1;
    }));
    const quint64 generation = client->generation();

    runTask(client->clearSession());
    time->settle();
    EXPECT_TRUE(isCancelled(onTheWire.apiError()));
    EXPECT_TRUE(isCancelled(inRetryWait.apiError()));
    EXPECT_TRUE(client->transport().activeRequests().isEmpty());
    // Clearing the session raises the generation by exactly one, even with several requests
    // pending.
    EXPECT_EQ(client->generation(), generation + 1);
    EXPECT_FALSE(client->accessToken());
    EXPECT_FALSE(storedRefreshToken());
    // The screen's own token is the screen's business.
    EXPECT_TRUE(screenReasons.isEmpty());
    // Moves past the first 500 ms retry delay, so a feed retry that survived the clearing would be
    // counted.
    time->advance(5s);
    EXPECT_EQ(receivedOn(QStringLiteral("/v1/feed")), 1);
}

TEST_F(ApiClientTest, AClosedAccountEndsTheSessionWithItsReason) {
    watchExpiry();
    for (const auto& [status, reason] : {std::pair{testbackend::UserStatus::banned, AccountClosed::banned},
                                         std::pair{testbackend::UserStatus::deleted, AccountClosed::deleted}}) {
        // The reason's text makes a separate address for each round, so the second does not sign
        // in to the account the first one closed.
        signIn(toString(reason) + QStringLiteral("@example.test"));
        // Drops what the previous round reported, so the list checked below holds this round's
        // ending alone.
        expiries.clear();
        backend->accounts().setStatus(user.id, status);
        auto request = launch(client->get(kMe));
        ASSERT_TRUE(waitUntil([&] { return request.done(); }));
        // The caller sees only the invalid refresh token error; the reason for the closing goes to
        // the expiry watcher, exactly once.
        EXPECT_TRUE(isInvalidRefreshToken(request.apiError())) << toString(reason).toStdString();
        EXPECT_EQ(expiries, (QList<std::optional<AccountClosed>>{reason}));
        EXPECT_FALSE(client->pendingCloseReason());
        EXPECT_FALSE(client->accessToken());
        EXPECT_FALSE(storedRefreshToken());
    }
}

TEST_F(ApiClientTest, OnAnAuthPathA403IsTheCallersOwn) {
    // Signed in on purpose: a 403 wrongly read as a closed account would end this session, which
    // the last two checks would show.
    signIn();
    watchExpiry();
    backend->failNext(Fault::failing(QStringLiteral("/v1/auth/firebase"), 403, QStringLiteral("ACCOUNT_BANNED")));
    auto request = launch(client->post(QStringLiteral("/v1/auth/firebase"), QJsonObject{}));
    ASSERT_TRUE(waitUntil([&] { return request.done(); }));
    ASSERT_TRUE(request.apiError());
    EXPECT_EQ(request.apiError()->status(), 403);
    EXPECT_EQ(request.apiError()->code(), QStringLiteral("ACCOUNT_BANNED"));
    EXPECT_TRUE(expiries.isEmpty());
    EXPECT_EQ(client->accessToken(), tokens.accessToken);
}

TEST_F(ApiClientTest, EnsureAccessTokenRefreshesOnlyWhenThereIsNoneOrItWasRefused) {
    signIn();
    EXPECT_EQ(runTask(client->ensureAccessToken()), tokens.accessToken);
    // A refused token that differs from the current one has already been replaced, so the current
    // one is answered without a refresh.
    EXPECT_EQ(runTask(client->ensureAccessToken(QStringLiteral("some older token"))), tokens.accessToken);
    EXPECT_EQ(receivedOn(kRefresh), 0);

    // Here the refused token is the current one, so it cannot be handed out again and a refresh
    // has to run.
    const QString renewed = runTask(client->ensureAccessToken(tokens.accessToken));
    EXPECT_NE(renewed, tokens.accessToken);
    EXPECT_EQ(renewed, client->accessToken());
    EXPECT_EQ(receivedOn(kRefresh), 1);

    // Clearing removes the refresh token as well, so there is nothing left to refresh with and the
    // call fails.
    runTask(client->clearSession());
    try {
        runTask(client->ensureAccessToken());
        FAIL() << "no failure";
    } catch (const ApiError& error) {
        EXPECT_TRUE(isInvalidRefreshToken(error));
    }
}
