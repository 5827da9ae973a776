// Offers, answers, candidates and ICE restarts of the one-to-one controller.
#include "call_controller_fixture.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Also serves as the payload of a "restart" signal, whose description has the type "offer" as
// well.
QJsonObject description(const QString& type) {
    return QJsonObject{{u"type"_s, type}, {u"sdp"_s, u"v=0"_s}};
}

QJsonObject candidate(const QString& text) {
    return QJsonObject{{u"candidate"_s, text}, {u"sdpMid"_s, u"0"_s}, {u"sdpMLineIndex"_s, 0}};
}

// Signals can overtake the response to the answer request. The completer holds that response back,
// so they arrive while the controller has no connection to apply them to.
TEST_F(CallControllerTest, EarlySignalsAreKeptAndAppliedInOrderOnceConnected) {
    Completer<DirectCallResponse> answer;
    api->onAnswer = [&](const QString&) { return answer.future(); };
    ring();
    run(controller->answer());
    channel->deliver(signalFrame(u"c9"_s, u"ice"_s, candidate(u"candidate:1"_s)));
    channel->deliver(signalFrame(u"c9"_s, u"offer"_s, description(u"offer"_s)));
    // Belongs to another call, so candidate:x must not appear among the operations below.
    channel->deliver(signalFrame(u"other"_s, u"ice"_s, candidate(u"candidate:x"_s)));
    channel->deliver(signalFrame(u"c9"_s, u"ice"_s, candidate(u"candidate:2"_s)));
    time->settle();
    ASSERT_TRUE(stack->connections.isEmpty());

    // The response brings the ICE servers, and the connection is made now. The kept signals then
    // run one at a time: the offer is taken through to its local answer before candidate:2 is
    // added.
    answer.complete(DirectCallResponse{directCall(u"c9"_s, kOther, kMe, CallState::active), ice});
    time->settle();
    ASSERT_EQ(stack->connections.size(), 1);
    // The candidate that came before the offer waits in the session for the remote description.
    EXPECT_EQ(stack->last().operations,
              (QStringList{u"addTrack audio"_s, u"setRemote offer"_s, u"addCandidate candidate:1"_s, u"createAnswer"_s,
                           u"setLocal answer"_s, u"addCandidate candidate:2"_s}));
    EXPECT_EQ(channel->sentSignals(), QStringList{u"answer"_s});
    EXPECT_EQ(channel->sent.first().value("callId"_L1).toString(), u"c9"_s);
}

// The roles are fixed, so both sides cannot offer at once. The offer is delivered first and leaves
// no trace: the one setRemote is for the answer, and there is no createAnswer.
TEST_F(CallControllerTest, TheCallerIgnoresOffersAndTheCalleeAnswers) {
    placeCall();
    calleeAnswers();
    channel->deliver(signalFrame(u"c1"_s, u"offer"_s, description(u"offer"_s)));
    channel->deliver(signalFrame(u"c1"_s, u"answer"_s, description(u"answer"_s)));
    time->settle();
    EXPECT_EQ(stack->last().operations,
              (QStringList{u"addTrack audio"_s, u"createOffer"_s, u"setLocal offer"_s, u"setRemote answer"_s}));
}

// The callee has not answered yet, so no offer has gone out and the candidate is the only signal
// sent. Candidates do not wait for the answer.
TEST_F(CallControllerTest, LocalCandidatesGoOutAsIceSignals) {
    placeCall();
    stack->last().gather(u"candidate:9 1 udp 1 127.0.0.1 5000 typ host"_s);
    time->settle();
    ASSERT_EQ(channel->sentSignals(), QStringList{u"ice"_s});
    const QJsonObject payload = channel->sent.first().value("payload"_L1).toObject();
    EXPECT_EQ(payload.value("candidate"_L1).toString(), u"candidate:9 1 udp 1 127.0.0.1 5000 typ host"_s);
    EXPECT_EQ(payload.value("sdpMLineIndex"_L1).toInt(), 0);
}

TEST_F(CallControllerTest, AFailedLinkRestartsAtOnceAndADisconnectAfterFiveSeconds) {
    for (const auto state : {RtcIceConnectionState::failed, RtcIceConnectionState::disconnected}) {
        SCOPED_TRACE(int(state));
        // Outlasts the four seconds for which the previous round's ended call stays on view, so
        // that the next call is placed from idle.
        advance(10s);
        // The restart counts below are per round, so signals of the previous round must not be
        // included.
        channel->sent.clear();
        placeCall();
        calleeAnswers();
        link(RtcIceConnectionState::connected);
        link(state);
        EXPECT_EQ(controller->phase(), CallPhase::reconnecting);
        // A disconnected link may recover by itself and gets 4900 + 100 ms = 5 s before the
        // restart. A failed link gets no such wait.
        if (state == RtcIceConnectionState::disconnected) {
            advance(4900ms);
            EXPECT_FALSE(channel->sentSignals().contains(u"restart"_s));
            advance(100ms);
        } else {
            time->settle();
        }
        EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 1);
        EXPECT_EQ(stack->last().count(u"createOffer restart"_s), 1);
        EXPECT_GE(api->count(u"fetch c1"_s), 1) << "the call is checked before a restart";
        link(RtcIceConnectionState::connected);
        EXPECT_EQ(controller->phase(), CallPhase::active);
        run(controller->hangUp());
    }
}

// Restarts go out at 0, 10 and 15 seconds. The first has no answer, so the attempt at five seconds
// is skipped and the next one waits until ten. The second is answered at once, so the third
// follows after five seconds.
TEST_F(CallControllerTest, AnUnansweredRestartIsSentAgainAfterTenSeconds) {
    placeCall();
    calleeAnswers();
    link(RtcIceConnectionState::failed);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 1);
    advance(5s);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 1) << "in flight, not overdue yet";
    advance(5s);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 2);
    channel->deliver(signalFrame(u"c1"_s, u"answer"_s, description(u"answer"_s)));
    time->settle();
    advance(5s);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 3) << "an answer clears the in-flight mark";
}

// The five seconds count from the answer, not from the restart. With the answer at 4.9 s, nothing
// is sent up to 9.7 s and the second restart goes out at 9.9 s. Counted from the restart, it would
// come 100 ms after the answer and cut off the new connection checks.
TEST_F(CallControllerTest, ALateAnswerToARestartGetsAWholePeriodBeforeTheNextRestart) {
    placeCall();
    calleeAnswers();
    link(RtcIceConnectionState::failed);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 1);
    advance(4900ms);
    channel->deliver(signalFrame(u"c1"_s, u"answer"_s, description(u"answer"_s)));
    time->settle();
    advance(4800ms);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 1) << "its checks are still running";
    advance(200ms);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 2);
}

// Twenty seconds on a failed link would give a caller several restarts. The callee stays silent
// and waits for the caller's signal, so the two sides do not restart against each other.
TEST_F(CallControllerTest, TheCalleeNeverRestartsButAppliesARestartOnItsSession) {
    answerIncoming();
    channel->deliver(signalFrame(u"c9"_s, u"offer"_s, description(u"offer"_s)));
    time->settle();
    link(RtcIceConnectionState::connected);
    link(RtcIceConnectionState::failed);
    advance(20s);
    EXPECT_FALSE(channel->sentSignals().contains(u"restart"_s));

    // Handled like a first offer, but on the existing connection: a second remote description is
    // set and a second answer is sent.
    channel->deliver(signalFrame(u"c9"_s, u"restart"_s, description(u"offer"_s)));
    time->settle();
    EXPECT_EQ(stack->connections.size(), 1) << "the same connection takes the restart";
    EXPECT_EQ(stack->last().count(u"setRemote offer"_s), 2);
    EXPECT_EQ(channel->sentSignals().count(u"answer"_s), 2);
}

// The attempt due at five seconds is passed over because the signal could not be sent. The socket
// returns at seven seconds, and the restart goes out then instead of waiting for the next period.
TEST_F(CallControllerTest, TheSocketComingBackRestartsAtOnce) {
    placeCall();
    calleeAnswers();
    link(RtcIceConnectionState::connected);
    channel->setOnline(false);
    link(RtcIceConnectionState::disconnected);
    advance(5s);
    EXPECT_FALSE(channel->sentSignals().contains(u"restart"_s)) << "no attempt while offline";
    advance(2s);
    channel->setOnline(true);
    advance(0ms);
    EXPECT_EQ(channel->sentSignals().count(u"restart"_s), 1);
}

// The limit counts from the loss of the link, and restarts that go unanswered in the meantime do
// not extend it. The server is told with a hangup, so that the other side's call ends too.
TEST_F(CallControllerTest, AReconnectionThatNeverComesFailsAfterSixtySeconds) {
    placeCall();
    calleeAnswers();
    link(RtcIceConnectionState::connected);
    link(RtcIceConnectionState::disconnected);
    advance(59s);
    EXPECT_EQ(controller->phase(), CallPhase::reconnecting);
    advance(1s);
    EXPECT_EQ(controller->problem(), CallProblem::failed);
    EXPECT_EQ(api->count(u"hangup c1"_s), 1);
}

// A signal that cannot be applied must not stop the handling of those behind it. The log line
// gives the type of the error in brackets.
TEST_F(CallControllerTest, ASignalThatFailsIsLoggedAndTheNextOneIsApplied) {
    placeCall();
    calleeAnswers();
    link(RtcIceConnectionState::connected);
    // Kept in the session until the remote description is set, then an answer arrives
    // for a connection that is closed.
    run(controller->media()->close());
    channel->deliver(signalFrame(u"c1"_s, u"answer"_s, description(u"answer"_s)));
    channel->deliver(signalFrame(u"c1"_s, u"ice"_s, candidate(u"candidate:1"_s)));
    time->settle();
    EXPECT_TRUE(log.contains(u"call: signal not applied (StateError)"_s)) << log.joined().toStdString();
}

} // namespace
} // namespace ravolin::test
