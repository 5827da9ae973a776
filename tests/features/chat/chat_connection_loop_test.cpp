/*
 * Runs the chat repository's connection loop against a test backend and a clock that the tests
 * move by hand. A test sets the faults of the coming handshakes, starts the loop with resume(),
 * waits on real socket traffic with waitFor, and then steps the clock through timeouts and
 * back-offs. The server's count of handshakes and its list of close codes show what the loop did
 * on the wire, while connectionState() shows what the app sees. Faults have to be set before the
 * handshake they are meant for.
 */
#include "features/chat/chat_repository_fixture.h"
#include "support/log_capture.h"

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

class ChatConnectionLoop : public ChatRepositoryFixture {
protected:
    // The loop has ended a round and waits: offline, and the server saw auths handshakes.
    void waitForBackOff(int auths) {
        // All three conditions are needed. The handshake count rises before the client has dealt
        // with the close, and the state alone could belong to an earlier round. The one active
        // timer is the back-off itself, so a following advance() is sure to act on it.
        ASSERT_TRUE(waitFor([&] {
            return authsSeen() == auths && repository->connectionState() == ChatConnectionState::offline &&
                   time->activeTimers() == 1;
        })) << "auths " << authsSeen();
    }
    // The back-off of the waiting loop is exactly delay: a moment before it nothing starts.
    void expectBackOff(std::chrono::milliseconds delay) {
        // For 2 s this advances 1999 ms, expects offline, then 1 ms more and expects connecting.
        // The state is read without waitFor, so the loop has to start its next round within
        // advance() itself.
        time->advance(delay - 1ms);
        EXPECT_EQ(repository->connectionState(), ChatConnectionState::offline) << delay.count();
        time->advance(1ms);
        EXPECT_EQ(repository->connectionState(), ChatConnectionState::connecting) << delay.count();
    }
};

TEST(ChatReconnectDelay, DoublesFromOneSecondUpToThirty) {
    // Attempt 5 gives 16 s; attempt 6 would double to 32 s and is held at 30. Attempt 50 checks
    // that a large count stays at the limit, and attempt 0 gets the same second as attempt 1.
    const QList<std::pair<int, int>> table = {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 30}, {7, 30}, {50, 30}, {0, 1}};
    for (const auto& [attempt, seconds] : table) {
        EXPECT_EQ(reconnectDelay(attempt), std::chrono::seconds(seconds)) << attempt;
    }
}

TEST_F(ChatConnectionLoop, ARefusedTokenIsRefreshedAndRetriedAtOnceThenBacksOffTwoAndFourSeconds) {
    make();
    // The token the client holds is no longer taken: the server closes with 4401 before "ready".
    backend.accounts().expireAccessTokens();
    // Two faults cover the first try and its immediate retry, so even the refreshed token is
    // refused and the loop has to fall back to waiting.
    backend.chatSockets().faults().handshakes = 2;
    backend.chatSockets().faults().refuseWith = 4401;
    repository->resume();

    // The clock has not moved yet, so a second handshake can only come from a retry without
    // back-off.
    ASSERT_TRUE(waitFor([&] { return authsSeen() == 2; }));
    const QStringList tokens = backend.chatSockets().presentedTokens();
    EXPECT_NE(tokens[0], tokens[1]) << "the retry presents a refreshed token";
    EXPECT_EQ(backend.received(QStringLiteral("/v1/auth/refresh")).size(), 1);
    EXPECT_EQ(backend.chatSockets().closeCodes().value(0), 4401);

    // The second 4401 (a fault, whatever the token) waits 2 s, the third 4 s.
    waitForBackOff(2);
    // The first refusal had no wait but still counts as a failure, so the first wait is that of
    // attempt 2 and not 1 s.
    expectBackOff(2s);
    // The third handshake has only just begun and the server has not answered it, so a fault set
    // here still hits it. The fourth finds no fault and gets through.
    backend.chatSockets().faults().handshakes = 1;
    waitForBackOff(3);
    expectBackOff(4s);
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
}

TEST_F(ChatConnectionLoop, NoReadyWithinTenSecondsClosesWithNormalClosureAndWaitsOneSecond) {
    make();
    backend.chatSockets().faults().handshakes = 1;
    // The delay lies far beyond the ten-second limit, so it is the client that gives up on this
    // handshake. The single fault leaves the next one normal.
    backend.chatSockets().faults().readyDelay = 60s;
    repository->resume();
    ASSERT_TRUE(waitFor([&] { return authsSeen() == 1; }));
    // 9999 ms and then 1 ms pin the limit to exactly 10 s.
    time->advance(9999ms);
    EXPECT_EQ(repository->connectionState(), ChatConnectionState::connecting);
    time->advance(1ms);
    ASSERT_TRUE(waitFor([&] { return backend.chatSockets().closeCodes().size() == 1; }));
    EXPECT_EQ(backend.chatSockets().closeCodes().value(0), 1000);
    waitForBackOff(1);
    expectBackOff(1s);
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
}

TEST_F(ChatConnectionLoop, AFailedFirstSyncClosesNormallyReconnectsAfterOneSecondAndSendsNothingBeforeASyncSucceeds) {
    make();
    const LogCapture log;
    // A message waits in the outbox; the first room list of the session fails.
    runTask(repository->sendMessage(directRoom, QStringLiteral("waiting"), {}));
    // Only the next room list fails, so the sync after the reconnect succeeds and lets the outbox
    // go out.
    backend.failNext(testbackend::Fault::failing(QStringLiteral("/v1/chats"), 500, QStringLiteral("INTERNAL")));
    repository->resume();

    ASSERT_TRUE(waitFor([&] { return backend.chatSockets().closeCodes().size() == 1; }));
    EXPECT_EQ(backend.chatSockets().closeCodes().value(0), 1000);
    EXPECT_TRUE(log.contains(QStringLiteral("chat sync failed ("))) << log.lines().join(u'\n').toStdString();
    waitForBackOff(1);
    EXPECT_TRUE(backend.chatSockets().sends().isEmpty()) << "nothing goes out before a sync has succeeded";
    expectBackOff(1s);

    ASSERT_TRUE(waitFor([&] { return backend.chatSockets().sends().size() == 1; }));
    EXPECT_EQ(backend.chatSockets().sends()[0].frame.value(QStringLiteral("text")).toString(), QStringLiteral("waiting"));
    // One request is the failed sync, the other the one after the reconnect.
    EXPECT_EQ(backend.received(QStringLiteral("/v1/chats")).size(), 2);
}

TEST_F(ChatConnectionLoop, FailuresWaitOneTwoFourEightSixteenThirtyThirtyAndAGoodSessionStartsAgainAtOne) {
    make();
    backend.chatSockets().faults().handshakes = 7;
    // Unlike 4401, this code brings no immediate retry, so each of the seven refusals is followed
    // by a wait.
    backend.chatSockets().faults().refuseWith = 4000;
    repository->resume();
    // The count names the handshake whose failure is awaited. It starts at 1, rises once for each
    // delay and leaves the loop at 8, the good handshake, which is also the count expected after
    // the drop below.
    int auths = 1;
    for (const auto delay : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        waitForBackOff(auths);
        expectBackOff(delay);
        ++auths;
    }
    // The eighth handshake is good, and so is its sync.
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
    settleQueue();

    backend.chatSockets().dropAll();
    waitForBackOff(auths);
    // Without a reset by the good session this wait would still be 30 s.
    expectBackOff(1s);
}

TEST_F(ChatConnectionLoop, AHoldKeepsTheSocketThroughAPauseAndReleasingItClosesIt) {
    connectAndSync();
    repository->setKeepAlive(true);
    repository->pause();
    time->advance(1s);
    EXPECT_TRUE(repository->isOnline());
    EXPECT_EQ(backend.chatSockets().readySockets(), 1);

    repository->setKeepAlive(false);
    ASSERT_TRUE(waitFor([&] { return backend.chatSockets().readySockets() == 0; }));
    EXPECT_EQ(backend.chatSockets().closeCodes().value(0), 1000);
    ASSERT_TRUE(waitFor([&] { return repository->connectionState() == ChatConnectionState::offline; }));
    // 120 s is four times the longest back-off, so a reconnect still planned would have come due
    // by now.
    time->advance(120s);
    EXPECT_EQ(authsSeen(), 1) << "a pause does not reconnect";

    // A hold set while paused and down connects again.
    repository->setKeepAlive(true);
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
}

TEST_F(ChatConnectionLoop, TooManyConnectionsStopsReconnectingUntilResume) {
    connectAndSync();
    backend.chatSockets().closeAll(4429);
    ASSERT_TRUE(waitFor([&] { return repository->connectionState() == ChatConnectionState::offline; }));
    // An ordinary drop would reconnect after 1 s; here even 120 s bring no new handshake.
    time->advance(120s);
    EXPECT_EQ(authsSeen(), 1);

    repository->resume();
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
    EXPECT_EQ(authsSeen(), 2);
}

TEST_F(ChatConnectionLoop, AMessageBeforeReadyIsNeverHandled) {
    make();
    // The message really exists on the server with seq 1. Only the copy sent too early gets seq 99
    // and another id, so the stored seq tells which way a message came in.
    QJsonObject early = backend.chatSockets().postMessage(directRoom, peer.id, QStringLiteral("early")).toEvent();
    early.insert(QStringLiteral("seq"), 99);
    early.insert(QStringLiteral("id"), QStringLiteral("early-99"));
    backend.chatSockets().faults().framesBeforeReady = {early};
    connectAndSync();
    EXPECT_EQ(storedSeqs(directRoom), QList<qint64>{1}) << "the sync brought seq 1; the early frame's 99 never came in";
    // The message that the sync brought is not reported as incoming either.
    EXPECT_TRUE(incoming.isEmpty());
}

TEST_F(ChatConnectionLoop, CallFramesAndCallErrorsGoToTheCallChannelAndChatErrorsToTheHandler) {
    connectAndSync();
    LogCapture log;
    const QJsonObject ringing{{QStringLiteral("type"), QStringLiteral("call.ringing")}, {QStringLiteral("callId"), QStringLiteral("c1")}};
    const QJsonObject callError{{QStringLiteral("type"), QStringLiteral("error")},
                                {QStringLiteral("code"), QStringLiteral("CALL_BUSY")},
                                {QStringLiteral("callId"), QStringLiteral("c1")}};
    const QJsonObject chatError{{QStringLiteral("type"), QStringLiteral("error")},
                                {QStringLiteral("code"), QStringLiteral("SOMETHING")},
                                {QStringLiteral("clientId"), QStringLiteral("k1")}};
    for (const QJsonObject& frame : {ringing, callError, chatError}) {
        backend.chatSockets().sendToUser(me.id, frame);
    }
    // The chat error is sent last, so once its log line is there the call error has been handled
    // too, and the check that CALL_BUSY was not logged does not come too early.
    ASSERT_TRUE(waitFor([&] { return callFrames.size() == 2 && log.contains(QStringLiteral("chat error frame (SOMETHING)")); }));
    EXPECT_EQ(callFrames.value(0), ringing);
    EXPECT_EQ(callFrames.value(1), callError);
    EXPECT_FALSE(log.contains(QStringLiteral("CALL_BUSY")));

    // The channel sends only while online.
    EXPECT_TRUE(repository->sendIfOnline(QJsonObject{{QStringLiteral("type"), QStringLiteral("call.signal")}}));
    repository->pause();
    // There is no waitFor after the pause: sending has to be refused at once, not only when the
    // socket has closed.
    EXPECT_FALSE(repository->sendIfOnline(QJsonObject{{QStringLiteral("type"), QStringLiteral("call.signal")}}));
}

TEST_F(ChatConnectionLoop, APauseDuringTheConnectClosesTheNewSocketAndEndsTheLoop) {
    make();
    repository->resume();
    // Nothing is awaited between the two calls, so the pause meets a connect that is still under
    // way.
    repository->pause();
    // No active timer means that neither a back-off nor a wait for "ready" is left to wake the
    // loop again.
    ASSERT_TRUE(waitFor([&] { return repository->connectionState() == ChatConnectionState::offline && time->activeTimers() == 0; }));
    time->advance(60s);
    EXPECT_EQ(authsSeen(), 0);
    EXPECT_EQ(backend.chatSockets().readySockets(), 0);
}

TEST_F(ChatConnectionLoop, NoFrameTextOrTokenReachesTheLog) {
    // The capture starts before the repository is made, so lines written during its construction
    // count too.
    LogCapture log;
    make();
    backend.accounts().expireAccessTokens();
    repository->resume();
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
    // The expired token and the refreshed one have both been presented, so the loop below checks
    // both against the log.
    ASSERT_EQ(authsSeen(), 2);
    backend.chatSockets().postMessage(directRoom, peer.id, QStringLiteral("secret words"));
    // Once the message is stored, its frame has gone through the handling that might have logged
    // it.
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom).size() == 1; }));
    for (const QString& token : backend.chatSockets().presentedTokens()) {
        EXPECT_FALSE(log.joined().contains(token));
    }
    EXPECT_FALSE(log.joined().contains(QStringLiteral("secret words")));
}

} // namespace
} // namespace ravolin::test
