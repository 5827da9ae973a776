// The one-to-one call controller on fake time, with fake media and a scripted server.
#include "call_controller_fixture.h"

#include "core/net/api_error.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The media opens and the connection is made when the call is placed, but the offer waits for the
// answered frame. The call counts as active once the link is connected, not when the callee
// answers.
TEST_F(CallControllerTest, APlacedCallRingsConnectsOnTheAnswerAndOffers) {
    placeCall();
    EXPECT_EQ(controller->phase(), CallPhase::outgoing);
    EXPECT_EQ(api->requests, QStringList{u"start 7 VOICE"_s});
    // The hold keeps the socket for the length of the call; it is released when the call ends.
    EXPECT_EQ(channel->holds, QList<bool>{true});
    EXPECT_TRUE(systemUi->operations.contains(u"started c1"_s));

    calleeAnswers();
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
    EXPECT_EQ(channel->sentSignals(), QStringList{u"offer"_s});

    link(RtcIceConnectionState::connected);
    EXPECT_EQ(controller->phase(), CallPhase::active);
    EXPECT_TRUE(controller->connectedAt().has_value());
    EXPECT_TRUE(systemUi->operations.contains(u"connected c1"_s));
}

// Until the placing request returns, the controller does not know the id of its own call, so it
// cannot tell whether a frame for "c1" concerns it. It must keep the frame and look at it again
// when the response names the call.
TEST_F(CallControllerTest, AnAnswerThatComesBeforeThePlacedCallsRecordIsKept) {
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended);
        // Ends the call left over from the previous round; in the first round there is none. The
        // ten seconds then bring the controller back to idle.
        run(controller->hangUp());
        advance(10s);
        channel->sent.clear();
        stack->connections.clear();
        Completer<DirectCallResponse> started;
        // Refers to this round's completer, so it has to be set again in each round before the
        // call is placed.
        api->onStart = [&](qint64, CallKind) { return started.future(); };
        placeCall();
        // The callee's devices ring, and one answers, before the placing request answers.
        const QString state = ended ? u"ENDED"_s : u"ACTIVE"_s;
        channel->deliver(QJsonObject{{u"type"_s, ended ? u"call.ended"_s : u"call.answered"_s},
                                     {u"call"_s, callJson(u"c1"_s, kMe, kOther, state, u"VOICE"_s, ended ? u"DECLINED"_s : QString())}});
        time->settle();
        EXPECT_EQ(controller->phase(), CallPhase::outgoing);
        // The response is older than the frame and does not show the answer or the end, so the
        // outcome checked below can come only from the kept frame.
        serverCall = directCall(u"c1"_s, kMe, kOther);
        started.complete(DirectCallResponse{serverCall, ice});
        time->settle();
        if (ended) {
            EXPECT_EQ(controller->endReason(), CallEndReason::declined);
            EXPECT_TRUE(stack->connections.isEmpty()) << "no connection after the end";
        } else {
            EXPECT_EQ(controller->phase(), CallPhase::connecting);
            EXPECT_EQ(channel->sentSignals(), QStringList{u"offer"_s});
        }
    }
}

// No system UI operation may name c2. It was not shown there, so there is nothing to end, unlike a
// second call that the system UI itself reports.
TEST_F(CallControllerTest, RingingForAnotherCallWhileLiveIsIgnored) {
    placeCall();
    channel->deliver(QJsonObject{{u"type"_s, u"call.ringing"_s}, {u"call"_s, callJson(u"c2"_s, 3, kMe)}});
    time->settle();
    EXPECT_EQ(controller->phase(), CallPhase::outgoing);
    EXPECT_EQ(controller->call()->id, u"c1"_s);
    EXPECT_FALSE(systemUi->operations.join(u' ').contains(u"c2"_s));
}

// The name comes from the peer lookup for room 7.
TEST_F(CallControllerTest, RingingShowsTheCallerFromTheRoomList) {
    ring();
    EXPECT_EQ(controller->phase(), CallPhase::incoming);
    EXPECT_EQ(controller->peer()->displayName, u"Saraa"_s);
    // The app shows incoming calls itself on the desktop.
    EXPECT_FALSE(systemUi->operations.join(u' ').contains(u"showIncoming"_s));
    // Ringing alone takes no hold on the socket when the app shows the call itself.
    EXPECT_TRUE(channel->holds.isEmpty());
}

// The first frame rings for user 3, the second has a number as its id and the third has no call at
// all. None may change the phase or break the handling of later frames.
TEST_F(CallControllerTest, RingingFramesThatAreNotForMeOrDoNotReadAreIgnored) {
    channel->deliver(QJsonObject{{u"type"_s, u"call.ringing"_s}, {u"call"_s, callJson(u"c2"_s, kOther, 3)}});
    channel->deliver(QJsonObject{{u"type"_s, u"call.ringing"_s}, {u"call"_s, QJsonObject{{u"id"_s, 5}}}});
    channel->deliver(QJsonObject{{u"type"_s, u"call.ringing"_s}});
    time->settle();
    EXPECT_EQ(controller->phase(), CallPhase::idle);
    EXPECT_TRUE(log.contains(u"call: bad frame (FormatError)"_s)) << log.joined().toStdString();
}

// The call goes on elsewhere, so this device shows neither a reason nor a problem.
TEST_F(CallControllerTest, AnsweredOnAnotherDeviceEndsQuietlyAndTheEndedViewLastsItsTime) {
    for (const bool accessible : {false, true}) {
        SCOPED_TRACE(accessible);
        controller->setAccessibleNavigation(accessible);
        ring(accessible ? u"c8"_s : u"c9"_s);
        channel->deliver(QJsonObject{{u"type"_s, u"call.answered"_s},
                                     {u"call"_s, callJson(serverCall.id, kOther, kMe, u"ACTIVE"_s)}});
        time->settle();
        EXPECT_EQ(controller->phase(), CallPhase::ended);
        EXPECT_FALSE(controller->endReason().has_value());
        EXPECT_FALSE(controller->problem().has_value());
        // The ended view lasts four seconds, or ten with accessible navigation. Each limit is
        // checked 100 ms before it and exactly on it: 3900 + 100 and 9900 + 100.
        advance(accessible ? 9900ms : 3900ms);
        EXPECT_EQ(controller->phase(), CallPhase::ended);
        advance(100ms);
        EXPECT_EQ(controller->phase(), CallPhase::idle);
        EXPECT_FALSE(controller->call().has_value());
    }
}

// The reason comes from the phase in which the user hangs up, not from the response. The scripted
// server gives "hangup" as the reason in every case, yet an outgoing call must end as cancelled
// and an incoming one as declined.
TEST_F(CallControllerTest, HangingUpGivesTheReasonOfThePhase) {
    struct Case {
        const char* name;
        std::function<void(CallControllerTest&)> reach;
        CallPhase phase;
        CallEndReason reason;
    };
    // The first three phases are reached without a working link. The last two answer an incoming
    // call first and then move its link.
    const QList<Case> cases{
        {"outgoing", [](CallControllerTest& t) { t.placeCall(); }, CallPhase::outgoing, CallEndReason::cancelled},
        {"incoming", [](CallControllerTest& t) { t.ring(); }, CallPhase::incoming, CallEndReason::declined},
        {"connecting", [](CallControllerTest& t) { t.placeCall(); t.calleeAnswers(); }, CallPhase::connecting, CallEndReason::hangup},
        {"active",
         [](CallControllerTest& t) {
             t.answerIncoming();
             t.link(RtcIceConnectionState::connected);
         },
         CallPhase::active, CallEndReason::hangup},
        {"reconnecting",
         [](CallControllerTest& t) {
             t.answerIncoming();
             t.link(RtcIceConnectionState::connected);
             t.link(RtcIceConnectionState::disconnected);
         },
         CallPhase::reconnecting, CallEndReason::hangup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the ended view of the previous case close, since a new call is not taken while
        // another is live.
        advance(10s);
        api->requests.clear();
        c.reach(*this);
        ASSERT_EQ(controller->phase(), c.phase);
        const QString id = controller->call()->id;
        run(controller->hangUp());
        EXPECT_EQ(controller->phase(), CallPhase::ended);
        EXPECT_EQ(controller->endReason(), c.reason);
        // An incoming call that is still ringing also ends with a hangup request here, although
        // its reason is declined. The decline request is used when the system UI declines or when
        // answering fails early.
        EXPECT_EQ(api->count(u"hangup "_s + id), 1);
        EXPECT_TRUE(systemUi->operations.contains(u"endCall "_s + id));
        EXPECT_EQ(channel->holds.last(), false);
    }
}

// The first hangup can reach the server before the answer does. If the answer then succeeds, the
// server has an active call that nobody here is in, so a second hangup has to follow.
TEST_F(CallControllerTest, AnAnswerThatSucceedsAfterTheHangUpSendsTheHangUp) {
    Completer<DirectCallResponse> answer;
    api->onAnswer = [&](const QString&) { return answer.future(); };
    ring();
    run(controller->answer());
    ASSERT_EQ(controller->phase(), CallPhase::connecting);
    run(controller->hangUp());
    EXPECT_EQ(api->count(u"hangup c9"_s), 1);

    // The controller has already ended the call, so the response must not bring it back or open a
    // connection.
    answer.complete(DirectCallResponse{directCall(u"c9"_s, kOther, kMe, CallState::active), ice});
    time->settle();
    EXPECT_EQ(api->count(u"hangup c9"_s), 2);
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    EXPECT_EQ(stack->connections.size(), 0) << "no connection for a call that is gone";
}

// Both codes mean that there is nothing left to answer, for example because the caller gave up.
// This is no failure to show to the user, and no hangup is sent because no call remains to be
// ended.
TEST_F(CallControllerTest, AnAnsweredCallThatIsGoneEndsWithoutAProblem) {
    for (const char* code : {"CALL_STATE", "CALL_NOT_FOUND"}) {
        SCOPED_TRACE(code);
        advance(10s);
        api->onAnswer = [code](const QString&) {
            return failedWith<DirectCallResponse>(std::make_exception_ptr(ApiError(ApiErrorKind::http, 409, QString::fromLatin1(code))));
        };
        api->requests.clear();
        answerIncoming();
        EXPECT_EQ(controller->phase(), CallPhase::ended);
        EXPECT_FALSE(controller->problem().has_value());
        EXPECT_FALSE(controller->endReason().has_value());
        EXPECT_EQ(api->count(u"hangup c9"_s), 0);
        EXPECT_TRUE(log.contains(u"call: api "_s + QString::fromLatin1(code)));
    }
}

TEST_F(CallControllerTest, AServersCodeReachesTheLogCutShortAndClean) {
    advance(10s);
    // The line break could make one log entry look like two, and the long tail could flood the
    // log. The break must come out as "?" and fewer than 200 of the 500 X characters may remain.
    const QString forged = u"CALL_STATE\nhangup: done"_s + QString(500, u'X');
    api->onAnswer = [forged](const QString&) {
        return failedWith<DirectCallResponse>(std::make_exception_ptr(ApiError(ApiErrorKind::http, 409, forged)));
    };
    answerIncoming();
    EXPECT_TRUE(log.contains(u"call: api CALL_STATE?hangup: done"_s)) << log.joined().toStdString();
    EXPECT_FALSE(log.joined().contains(QString(200, u'X')));
}

// The server's code decides where there is one; the 429 case has none and goes by its status. Busy
// is the only failure here that also sets an end reason. The last case stands for codes without a
// meaning of their own, which become the general failure.
TEST_F(CallControllerTest, FailuresOfPlacingACallBecomeProblems) {
    struct Case {
        ApiError error;
        CallProblem problem;
        std::optional<CallEndReason> reason;
    };
    const QList<Case> cases{
        {ApiError(ApiErrorKind::http, 409, u"BUSY"_s), CallProblem::busy, CallEndReason::busy},
        {ApiError(ApiErrorKind::http, 503, u"CALLS_UNAVAILABLE"_s), CallProblem::unavailable, std::nullopt},
        {ApiError(ApiErrorKind::http, 429), CallProblem::tooMany, std::nullopt},
        {ApiError(ApiErrorKind::http, 403, u"BLOCKED"_s), CallProblem::refused, std::nullopt},
        {ApiError(ApiErrorKind::http, 410, u"USER_GONE"_s), CallProblem::refused, std::nullopt},
        {ApiError(ApiErrorKind::http, 403, u"NOT_A_MEMBER"_s), CallProblem::refused, std::nullopt},
        {ApiError(ApiErrorKind::http, 400, u"INVALID_CALL"_s), CallProblem::refused, std::nullopt},
        {ApiError(ApiErrorKind::network), CallProblem::network, std::nullopt},
        {ApiError(ApiErrorKind::http, 500, u"INTERNAL"_s), CallProblem::failed, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toString().toStdString());
        advance(10s);
        api->onStart = [&c](qint64, CallKind) { return failedWith<DirectCallResponse>(std::make_exception_ptr(c.error)); };
        placeCall();
        EXPECT_EQ(controller->phase(), CallPhase::ended);
        EXPECT_EQ(controller->problem(), c.problem);
        EXPECT_EQ(controller->endReason(), c.reason);
        // The ICE servers come with the response to the placing request, so a failed request
        // leaves nothing to connect with.
        EXPECT_EQ(stack->connections.size(), 0);
    }
}

TEST_F(CallControllerTest, ACallWithoutIceServersEndsAsUnavailableAndIsHungUp) {
    // The server accepts the call but gives no servers. The call exists there by then, which is
    // why it must be hung up and not just dropped here.
    ice.reset();
    placeCall();
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    EXPECT_EQ(controller->problem(), CallProblem::unavailable);
    EXPECT_EQ(api->count(u"hangup c1"_s), 1);
}

// An answer without a socket would start a call whose signals cannot be exchanged, so the request
// waits. After 9.9 + 0.1 = 10 seconds the call is declined instead, and the server has not been
// told of any answer.
TEST_F(CallControllerTest, AnsweringWaitsTenSecondsForTheSocket) {
    channel->setOnline(false);
    ring();
    run(controller->answer());
    advance(9900ms);
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
    advance(100ms);
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    EXPECT_EQ(controller->problem(), CallProblem::network);
    EXPECT_EQ(api->count(u"decline c9"_s), 1);
    EXPECT_EQ(api->count(u"answer c9"_s), 0);
}

// Three seconds is within the ten-second wait. The answer request goes out as soon as the socket
// is online, without another action by the user.
TEST_F(CallControllerTest, AnsweringGoesOnWhenTheSocketComesBackInTime) {
    channel->setOnline(false);
    ring();
    run(controller->answer());
    advance(3s);
    channel->setOnline(true);
    time->settle();
    EXPECT_EQ(api->count(u"answer c9"_s), 1);
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
    EXPECT_EQ(stack->connections.size(), 1);
}

TEST_F(CallControllerTest, MediaThatCannotBeOpenedEndsTheCall) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        CallProblem problem;
    };
    // Both failures have the same type; the error name at the start of the text tells a refused
    // permission from a missing device.
    const QList<Case> cases{
        {"refused", std::make_exception_ptr(RtcError("NotAllowedError: permission denied")), CallProblem::permission},
        {"no camera", std::make_exception_ptr(RtcError("NotFoundError: there is no camera")), CallProblem::media},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        advance(10s);
        stack->mediaFailure = c.failure;
        api->requests.clear();
        answerIncoming();
        EXPECT_EQ(controller->problem(), c.problem);
        EXPECT_EQ(controller->endReason(), CallEndReason::declined);
        // The exact list shows the order: media is opened before the server hears of an answer.
        // The caller therefore gets a decline and not an answered call without sound.
        EXPECT_EQ(api->requests, (QStringList{u"decline c9"_s}));
    }
    EXPECT_TRUE(log.contains(u"call: media not opened (RtcError)"_s)) << log.joined().toStdString();
}

// Media is opened before the placing request, so at the time limit the server knows of no call and
// there is nothing to hang up.
TEST_F(CallControllerTest, MediaThatTakesTooLongEndsTheCallAndIsReleasedWhenItComes) {
    stack->pendingMedia.emplace();
    placeCall();
    advance(CallMediaOpener::kOpenLimit);
    EXPECT_EQ(controller->problem(), CallProblem::media);
    EXPECT_TRUE(api->requests.isEmpty());
    // The opener cannot take back a request that is under way. A stream that arrives after the
    // limit has no owner, so its tracks must be stopped and the stream disposed, or the microphone
    // would stay in use.
    auto late = std::make_shared<FakeStream>(false);
    stack->pendingMedia->complete(late);
    time->settle();
    EXPECT_TRUE(late->audio->stopped);
    EXPECT_TRUE(late->disposed);
}

// Checks fall at 50 and 60 seconds. The first, at 49 + 1, fetches the call and lets it ring on;
// the second, at 50 + 9.9 + 0.1, finds the limit reached and ends it.
TEST_F(CallControllerTest, AnIncomingCallIsMissedAtTheFirstRingCheckPastSixtySeconds) {
    ring();
    advance(49s);
    EXPECT_EQ(api->count(u"fetch c9"_s), 0);
    advance(1s);
    EXPECT_EQ(api->count(u"fetch c9"_s), 1) << "the first check refreshes the call";
    EXPECT_EQ(controller->phase(), CallPhase::incoming);
    advance(9900ms);
    EXPECT_EQ(controller->phase(), CallPhase::incoming);
    advance(100ms);
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    EXPECT_EQ(controller->endReason(), CallEndReason::missed);
    EXPECT_EQ(api->count(u"hangup c9"_s), 0) << "only the caller hangs up a missed call";
}

// The limit is the same sixty seconds as for an incoming call, but here the caller owns the call
// and closes it on the server.
TEST_F(CallControllerTest, AnOutgoingCallIsMissedAndHungUp) {
    placeCall();
    advance(60s);
    EXPECT_EQ(controller->endReason(), CallEndReason::missed);
    EXPECT_EQ(api->count(u"hangup c1"_s), 1);
}

TEST_F(CallControllerTest, ARingCheckThatSeesTheCallEndedEndsItWithTheServersReason) {
    placeCall();
    // The server's state changes without a frame, as when the end frame is lost. The check at
    // fifty seconds is then what notices it, and the reason is taken from the fetched call.
    serverCall.state = CallState::ended;
    serverCall.endReason = CallEndReason::declined;
    advance(50s);
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    EXPECT_EQ(controller->endReason(), CallEndReason::declined);
}

TEST_F(CallControllerTest, TheServersEndFrameEndsTheCall) {
    placeCall();
    // serverCall is left unchanged, so the reason can come only from the frame.
    channel->deliver(QJsonObject{{u"type"_s, u"call.ended"_s},
                                 {u"call"_s, callJson(u"c1"_s, kMe, kOther, u"ENDED"_s, u"VOICE"_s, u"DECLINED"_s)}});
    time->settle();
    EXPECT_EQ(controller->endReason(), CallEndReason::declined);
}

// Counts from the answer for as long as the link has not connected. The hangup also frees the
// other side, which would otherwise wait for a connection that does not come.
TEST_F(CallControllerTest, NoConnectionWithinSixtySecondsFails) {
    answerIncoming();
    advance(59s);
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
    advance(1s);
    EXPECT_EQ(controller->problem(), CallProblem::failed);
    EXPECT_EQ(controller->endReason(), CallEndReason::failed);
    EXPECT_EQ(api->count(u"hangup c9"_s), 1);
}

TEST_F(CallControllerTest, TogglesChangeTheFlagsAndTheMedia) {
    answerIncoming();
    // The cast reaches the fake's own counters and flags. The stream exists by now because media
    // opens before the call is answered.
    auto* stream = dynamic_cast<FakeStream*>(controller->media()->localStream().get());
    run(controller->toggleMute());
    EXPECT_TRUE(controller->muted());
    // Muting disables the track and does not stop it, so that the second toggle can bring the
    // sound back.
    EXPECT_FALSE(stream->audio->isEnabled());
    run(controller->toggleMute());
    EXPECT_TRUE(stream->audio->isEnabled());

    run(controller->toggleSpeaker());
    EXPECT_TRUE(controller->speakerOn());
    EXPECT_EQ(stack->speakerCalls.last(), u"on"_s);

    // A voice call has no camera to turn or switch.
    run(controller->toggleCamera());
    run(controller->switchCamera());
    EXPECT_FALSE(controller->cameraOn());
    // The flag keeps its starting value, because a switch that is refused must not change what is
    // shown.
    EXPECT_TRUE(controller->frontCamera());
    EXPECT_EQ(stream->switches, 0);
}

TEST_F(CallControllerTest, VideoTogglesReachTheCamera) {
    placeCall(CallKind::video);
    // Media is there while the call still rings, so the camera can be used before the callee
    // answers.
    auto* stream = dynamic_cast<FakeStream*>(controller->media()->localStream().get());
    ASSERT_TRUE(stream->video);
    EXPECT_TRUE(controller->cameraOn());
    run(controller->switchCamera());
    EXPECT_FALSE(controller->frontCamera());
    EXPECT_EQ(stream->switches, 1);
    run(controller->toggleCamera());
    EXPECT_FALSE(stream->video->isEnabled());
    // The front camera flag and the switch count move together, and just while the camera is on:
    // the count stays at one here.
    run(controller->switchCamera());
    EXPECT_EQ(stream->switches, 1) << "no switching with the camera off";
}

// There is no track to disable yet, so the choice is kept as a flag and applied when the stream
// arrives. Without that, a user who muted early would be heard.
TEST_F(CallControllerTest, MutingBeforeTheMediaOpensIsAppliedToIt) {
    stack->pendingMedia.emplace();
    placeCall();
    run(controller->toggleMute());
    stack->pendingMedia->complete(std::make_shared<FakeStream>(false));
    time->settle();
    auto* stream = dynamic_cast<FakeStream*>(controller->media()->localStream().get());
    EXPECT_FALSE(stream->audio->isEnabled());
}

TEST_F(CallControllerTest, DisposingDuringACallHangsItUpAndIgnoresWhatFollows) {
    placeCall();
    controller->dispose();
    // dispose does not wait for its requests; the hangup and the close of the connection run here.
    time->settle();
    EXPECT_EQ(api->count(u"hangup c1"_s), 1);
    // Taken after the settling, so that changes made by the disposal itself are not counted
    // against the ring that follows.
    const int before = changes;
    ring(u"c5"_s);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(stack->connections.size(), 1);
    EXPECT_EQ(stack->last().count(u"close"_s), 1);
}

TEST_F(CallControllerTest, CancelRingingEndsOnlyTheCurrentRingingCall) {
    ring();
    // The id must match the current call, or a late cancel for an earlier call would end a new
    // one.
    EXPECT_FALSE(controller->cancelRinging(u"other"_s));
    EXPECT_TRUE(controller->cancelRinging(u"c9"_s));
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    // A cancelled ring ends like a call answered elsewhere, with no reason to show.
    EXPECT_FALSE(controller->endReason().has_value());
    advance(10s);
    answerIncoming();
    // Returns true for a call that is being answered but does not end it: true says that the id is
    // the current call, not that the call has ended.
    EXPECT_TRUE(controller->cancelRinging(u"c9"_s)) << "a call being answered is current";
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
}

} // namespace
} // namespace ravolin::test
