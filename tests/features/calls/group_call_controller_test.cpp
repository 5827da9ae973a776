// The group call controller on fake time with fake media: starting, ringing, joining,
// the call's updates, resyncs and the end of a call.
#include "group_call_fixture.h"

#include "core/async/cancelled.h"
#include "core/net/api_error.h"
#include "features/calls/call_media_opener.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Wraps an API failure so that the fakes can fail a request with it; the status matters only where
// a case passes its own.
std::exception_ptr apiError(const QString& code, int status = 409) {
    return std::make_exception_ptr(ApiError(ApiErrorKind::http, status, code, QString()));
}

// Follows one call from start to idle: the stored session and the socket's hold last exactly as
// long as the call does.
TEST_F(GroupCallControllerTest, AStartedCallIsEnteredWithItsSessionKeptAndItsMembersRinging) {
    start(CallKind::video);
    EXPECT_EQ(controller->phase(), GroupCallPhase::inCall);
    // Creating the call also enters it, so no join request follows.
    EXPECT_EQ(api->requests, (QStringList{u"create 7 VIDEO"_s}));
    EXPECT_TRUE(controller->cameraOn());
    EXPECT_TRUE(controller->speakerOn());
    ASSERT_NE(controller->localMedia(), nullptr);
    // Captured at 640 x 360, at most 15 frames a second.
    ASSERT_EQ(stack->mediaRequests.size(), 1);
    const RtcVideoConstraints video = *stack->mediaRequests.first().video;
    // The ideal and the highest frame rate are both 15, so the camera is not just asked for 15 but
    // also kept from going above it.
    EXPECT_EQ(std::tuple(video.idealWidth, video.idealHeight, video.idealFrameRate, video.maxFrameRate),
              std::tuple(640, 360, 15, std::optional<int>(15)));
    // The session is stored while the call runs, so that a later run can leave it if this one ends
    // without doing so.
    EXPECT_EQ(store->read(), (StoredGroupCallSession{u"g1"_s, u"s1-1"_s}));
    EXPECT_EQ(socket->holds, (QList<bool>{true}));
    EXPECT_TRUE(systemUi->operations.contains(u"startedGroup g1 Hikers"_s));

    // Leaving tells the server, clears the store and releases the socket. The phase stays ended
    // for kEndedView and only then returns to idle.
    run(controller->leave());
    EXPECT_EQ(controller->phase(), GroupCallPhase::ended);
    EXPECT_EQ(api->count(u"leave g1 s1-1"_s), 1);
    EXPECT_EQ(store->read(), std::nullopt);
    EXPECT_EQ(socket->holds, (QList<bool>{true, false}));
    EXPECT_TRUE(stack->streams.first()->audio->stopped) << "the microphone is let go";
    advance(kEndedView);
    EXPECT_EQ(controller->phase(), GroupCallPhase::idle);
}

TEST_F(GroupCallControllerTest, StartingWhereACallIsLiveJoinsItReopeningTheMediaOfItsKind) {
    // The server refuses to create because a call is live in the room, so the controller fetches
    // the live list, finds g5 there and joins that.
    api->onCreate = [](qint64, CallKind) { return failedWith<GroupCallResponse>(apiError(u"GROUP_CALL_LIVE"_s)); };
    const GroupCall live = groupCall(u"g5"_s, {participant(2, 1)}, CallState::active, 3, CallKind::video);
    api->onLive = [live] { return completedWith(QList<GroupCallResponse>{GroupCallResponse{live, std::nullopt, std::nullopt}}); };
    serverCall = live;
    // User 2 already has join number 1 in this call, so mine is the next one.
    nextJoinSeq = 2;
    start(CallKind::voice);
    EXPECT_EQ(api->requests, (QStringList{u"create 7 VOICE"_s, u"live"_s, u"join g5"_s}));
    EXPECT_EQ(controller->phase(), GroupCallPhase::inCall);
    EXPECT_EQ(controller->kind(), CallKind::video);
    EXPECT_TRUE(controller->cameraOn());
    // Voice media was opened for the call that was asked for. The live one is a video call, so
    // that stream is closed and a second one is opened with a camera.
    ASSERT_EQ(stack->streams.size(), 2);
    EXPECT_TRUE(stack->streams.at(0)->audio->stopped) << "the voice call's media is closed";
    EXPECT_NE(stack->streams.at(1)->video, nullptr);
    EXPECT_EQ(controller->localMedia()->isVideoCall(), true);
}

TEST_F(GroupCallControllerTest, FailuresOfStartingAndJoiningBecomeProblems) {
    struct Case {
        const char* what;
        std::exception_ptr failure;
        // Empty when the call ends without anything to report, as for a call that is already gone
        // or over.
        std::optional<GroupCallProblem> problem;
    };
    // Full, busy and over share the status 409, so the error code has to tell them apart. The
    // network failure has no code at all.
    const QList<Case> cases{
        {"full", apiError(u"CALL_FULL"_s), GroupCallProblem::full},
        {"busy", apiError(u"BUSY"_s), GroupCallProblem::busy},
        {"unavailable", apiError(u"CALLS_UNAVAILABLE"_s, 503), GroupCallProblem::unavailable},
        {"too many", apiError(u"RATE"_s, 429), GroupCallProblem::tooMany},
        {"not a member", apiError(u"NOT_A_MEMBER"_s, 403), GroupCallProblem::refused},
        {"network", std::make_exception_ptr(ApiError(ApiErrorKind::network, 0, std::nullopt, QString())),
         GroupCallProblem::network},
        {"gone", apiError(u"CALL_NOT_FOUND"_s, 404), std::nullopt},
        {"over", apiError(u"CALL_STATE"_s), std::nullopt},
    };
    for (const Case& entry : cases) {
        // The failure is copied into the handler, which stays installed after this round of the
        // loop.
        api->onJoin = [failure = entry.failure](const QString&) { return failedWith<GroupCallResponse>(failure); };
        run(controller->joinGroupCall(u"g3"_s, CallKind::voice));
        EXPECT_EQ(controller->phase(), GroupCallPhase::ended) << entry.what;
        EXPECT_EQ(controller->problem(), entry.problem) << entry.what;
        // The same controller serves all cases, so each must be back in idle before the next join.
        advance(kEndedView);
    }
    EXPECT_TRUE(log.contains(u"group call: api CALL_FULL"_s));
}

TEST_F(GroupCallControllerTest, JoiningWhileTheSocketStaysOfflineForTenSecondsEndsWithNoConnection) {
    serverCall = groupCall(u"g3"_s, {participant(2, 1)});
    nextJoinSeq = 2;
    socket->setOnline(false);
    // run() returns with the join still waiting for the socket; only the fake clock moves it on.
    run(controller->joinGroupCall(u"g3"_s, CallKind::voice));
    EXPECT_EQ(controller->phase(), GroupCallPhase::joining);
    // One millisecond before the limit the join still waits, and the next one ends it, which pins
    // the limit exactly.
    advance(kCallSocketWait - 1ms);
    EXPECT_EQ(controller->phase(), GroupCallPhase::joining);
    advance(1ms);
    EXPECT_EQ(controller->phase(), GroupCallPhase::ended);
    EXPECT_EQ(controller->problem(), GroupCallProblem::network);
    // The join request is held back until the socket is online, so the server never heard of this
    // attempt.
    EXPECT_EQ(api->count(u"join g3"_s), 0);

    // Back in time, the join goes on.
    advance(kEndedView);
    run(controller->joinGroupCall(u"g3"_s, CallKind::voice));
    socket->setOnline(false);
    // Nine of the ten seconds pass, so the socket returns while the join is still waiting.
    advance(9s);
    socket->setOnline(true);
    time->settle();
    EXPECT_EQ(controller->phase(), GroupCallPhase::inCall);
}

TEST_F(GroupCallControllerTest, MediaThatCannotBeOpenedEndsTheCallAndLateMediaIsLetGo) {
    // The fake refuses the media as a browser-style permission error, which must become the
    // permission problem and not a general failure.
    stack->mediaFailure = std::make_exception_ptr(RtcError("NotAllowedError: no"));
    ring();
    run(controller->accept());
    EXPECT_EQ(controller->problem(), GroupCallProblem::permission);
    EXPECT_EQ(api->count(u"decline g9"_s), 1) << "a ring accepted without media is declined";
    advance(kEndedView);

    stack->mediaFailure = nullptr;
    // From here on opening media stays pending until the test completes it, so the opener runs
    // into its time limit.
    stack->pendingMedia.emplace();
    start();
    advance(CallMediaOpener::kOpenLimit);
    EXPECT_EQ(controller->problem(), GroupCallProblem::failed);
    EXPECT_TRUE(log.contains(u"group call: media not opened (TimedOut)"_s));
    auto late = std::make_shared<FakeStream>(false);
    // The stream arrives after the call has ended. Nobody else would close it, so unless it is
    // stopped and disposed here the microphone would stay open.
    stack->pendingMedia->complete(late);
    time->settle();
    EXPECT_TRUE(late->audio->stopped);
    EXPECT_TRUE(late->disposed);
}

TEST_F(GroupCallControllerTest, ARingIsCheckedAtFiftySecondsThenEveryTenAndMissedOnceSixtyOld) {
    ring();
    EXPECT_EQ(controller->phase(), GroupCallPhase::incoming);
    EXPECT_EQ(controller->starterName(), u"Saraa"_s) << "from the room's members";
    advance(kFirstRingCheck);
    EXPECT_EQ(api->count(u"get g9"_s), 1);
    EXPECT_EQ(controller->phase(), GroupCallPhase::incoming);
    // The second check comes at 50 + 10 = 60 seconds. The ring is then sixty seconds old, so it
    // ends although the server still has it.
    advance(kRingCheckPeriod);
    EXPECT_EQ(api->count(u"get g9"_s), 2);
    EXPECT_EQ(controller->phase(), GroupCallPhase::idle) << "missed, quietly";
    EXPECT_EQ(changes > 0, true);

    // A check that finds me no longer ringing ends the ring at once.
    ring(u"g10"_s);
    // Declined on another device, say: the check at 50 seconds finds this and does not wait for
    // the sixtieth.
    serverMe = memberState(GroupMemberState::declined);
    advance(kFirstRingCheck);
    EXPECT_EQ(controller->phase(), GroupCallPhase::idle);
}

TEST_F(GroupCallControllerTest, RingsOfCallsThatEndedHereAreIgnoredForTheLastTwenty) {
    // Ends 21 calls, e0 to e20, one more than are remembered. The ids e1 to e20 remain, and e0 has
    // been pushed out.
    for (int index = 0; index < GroupCallController::kEndedIds + 1; ++index) {
        const QString id = u"e%1"_s.arg(index);
        ring(id);
        serverCall.state = CallState::ended;
        // Ends the call while it is still ringing, which goes straight to idle without the ended
        // view.
        deliver(u"call.group.ended"_s, serverCall);
        ASSERT_EQ(controller->phase(), GroupCallPhase::idle) << index;
    }
    ring(u"e20"_s);
    EXPECT_EQ(controller->phase(), GroupCallPhase::idle) << "one of the last 20";
    ring(u"e0"_s);
    EXPECT_EQ(controller->phase(), GroupCallPhase::incoming) << "the 21st pushed the oldest out";
}

TEST_F(GroupCallControllerTest, UpdatesOfTheCallFollowItsRevision) {
    start();
    othersJoin({2});
    const qint64 rev = serverCall.rev;
    ASSERT_EQ(controller->links().size(), 1);

    GroupCall older = serverCall;
    // This update would remove user 2, so a link that survives shows that it was not applied.
    older.rev = rev - 1;
    older.participants.removeLast();
    deliver(u"call.group.updated"_s, older);
    EXPECT_EQ(controller->links().size(), 1) << "a lower revision is ignored";

    GroupCall same = serverCall;
    same.participants << participant(3, 9);
    // User 3 is added under the unchanged revision, so a second link appears.
    deliver(u"call.group.updated"_s, same);
    EXPECT_EQ(controller->links().size(), 2) << "an equal revision is applied";

    GroupCall ended = serverCall;
    // Five revisions behind, this would be ignored if the call were still live; the ended state is
    // looked at regardless of the revision.
    ended.rev = rev - 5;
    ended.state = CallState::ended;
    ended.endReason = CallEndReason::hangup;
    deliver(u"call.group.updated"_s, ended);
    EXPECT_EQ(controller->phase(), GroupCallPhase::ended) << "an ended one always ends the call";
    EXPECT_EQ(controller->endReason(), CallEndReason::hangup);
}

TEST_F(GroupCallControllerTest, LosingMySessionEndsTheCallAsRemovedOrMovedElsewhere) {
    struct Case {
        const char* what;
        std::function<void(GroupCall&)> change;
        GroupCallProblem problem;
    };
    const QList<Case> cases{
        {"my user left the list", [](GroupCall& call) { call.participants.removeFirst(); }, GroupCallProblem::removed},
        {"my user joined elsewhere", [](GroupCall& call) { call.participants.first().sessionId = u"other-device"_s; },
         GroupCallProblem::movedElsewhere},
    };
    for (const Case& entry : cases) {
        start();
        othersJoin({2});
        GroupCall changed = serverCall;
        // The higher revision makes sure that the update is applied and not dropped as old.
        ++changed.rev;
        entry.change(changed);
        deliver(u"call.group.updated"_s, changed);
        EXPECT_EQ(controller->problem(), entry.problem) << entry.what;
        advance(kEndedView);
    }

    // A resync that finds my session gone and the room no longer mine: removed.
    start();
    othersJoin({2});
    serverMe = memberState(GroupMemberState::left);
    room.myRole.reset();
    ++serverCall.rev;
    deliver(QJsonObject{{u"type"_s, u"error"_s}, {u"callId"_s, u"g1"_s}, {u"code"_s, u"SESSION_GONE"_s}});
    EXPECT_EQ(controller->problem(), GroupCallProblem::removed);
}

TEST_F(GroupCallControllerTest, SignalsWhileJoiningAreKeptForTheCallUpToTwoHundred) {
    // Holds the answer to the join back, so that signals can arrive while the controller is still
    // joining.
    Completer<GroupCallResponse> joined;
    api->onJoin = [&joined](const QString&) { return joined.future(); };
    // User 3 joins after me and offers before my join is answered.
    const GroupCallParticipant mine = participant(kMe, 2);
    serverCall = groupCall(u"g3"_s, {participant(2, 1), mine, participant(3, 3)});
    serverMe = joinedAs(mine);
    run(controller->joinGroupCall(u"g3"_s, CallKind::voice));
    ASSERT_EQ(controller->phase(), GroupCallPhase::joining);
    const auto offer = [](int index) { return QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, u"v=%1"_s.arg(index)}}; };
    // An offer for another call, delivered first: if it took a place in the buffer, only 199 of
    // user 3's offers would fit.
    QJsonObject otherCall = signalFrom(3, u"offer"_s, offer(-1));
    otherCall.insert(u"callId"_s, u"g4"_s);
    deliver(otherCall);
    // Sends 201 offers, numbered 0 to 200, into a buffer for 200, so the last one finds no room.
    for (int index = 0; index < GroupCallController::kJoiningBuffer + 1; ++index) {
        deliver(signalFrom(3, u"offer"_s, offer(index)));
    }
    // Once the join is answered, the kept signals are handed to the call, which by then has a link
    // to user 3.
    joined.complete(response());
    time->settle();
    ASSERT_EQ(controller->phase(), GroupCallPhase::inCall);
    FakePeerConnection* connection = connectionTo(3);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->count(u"setRemote offer"_s), GroupCallController::kJoiningBuffer)
        << "the 201st and the other call's were dropped";
    // Each offer that was kept is also answered, so none is merely stored.
    EXPECT_EQ(signalsTo(3).count(u"answer"_s), GroupCallController::kJoiningBuffer);
}

TEST_F(GroupCallControllerTest, ResyncsStartAtLeastTwoSecondsApartAndOneAsksDuringARunGoesOnceMore) {
    start();
    othersJoin({2});
    Completer<GroupCallResponse> first;
    // The first fetch stays open until the test completes it, so further requests meet a resync in
    // progress.
    api->onGet = [&first](const QString&) { return first.future(); };
    const QJsonObject refused{{u"type"_s, u"error"_s}, {u"callId"_s, u"g1"_s}, {u"code"_s, u"SESSION_GONE"_s}};
    deliver(refused);
    EXPECT_EQ(api->count(u"get g1"_s), 1) << "the first runs at once";
    // Two more requests during the run are merged into a single further resync.
    deliver(refused);
    deliver(refused);
    // Affects only later fetches; the first one still waits for its own answer.
    api->onGet = [this](const QString&) { return completedWith(response()); };
    advance(3s);
    EXPECT_EQ(api->count(u"get g1"_s), 1) << "none while one runs";
    first.complete(response());
    // The first resync began three seconds ago, which is more than the gap of two, so the merged
    // one starts at once.
    time->settle();
    EXPECT_EQ(api->count(u"get g1"_s), 2) << "once more after it, two seconds after the first began";
    deliver(refused);
    EXPECT_EQ(api->count(u"get g1"_s), 2);
    // The second resync began just now, so the third has to wait the full gap: not at 1.999
    // seconds, but at 2.
    advance(GroupCallController::kResyncGap - 1ms);
    EXPECT_EQ(api->count(u"get g1"_s), 2);
    advance(1ms);
    EXPECT_EQ(api->count(u"get g1"_s), 3);
}

TEST_F(GroupCallControllerTest, ASessionAnEarlierRunLeftOpenIsLeftOnceAndForgotten) {
    // Puts a session in the store as an earlier run would have left it; the live list then shows
    // me still joined to that call.
    run(store->save(u"g7"_s, u"s1-4"_s));
    const QList<GroupCallResponse> live{
        GroupCallResponse{groupCall(u"g7"_s, {participant(kMe, 4)}), joinedAs(participant(kMe, 4)), std::nullopt}};
    controller->applyLiveList(live);
    time->settle();
    EXPECT_EQ(api->count(u"leave g7 s1-4"_s), 1);
    EXPECT_EQ(store->read(), std::nullopt);
    // The same session is stored and listed again, but this controller has already left it, so no
    // second request goes out.
    run(store->save(u"g7"_s, u"s1-4"_s));
    controller->applyLiveList(live);
    time->settle();
    EXPECT_EQ(api->count(u"leave g7 s1-4"_s), 1) << "once per controller";
}

TEST_F(GroupCallControllerTest, TheSessionOfTheCallInProgressIsNotLeftNorForgotten) {
    start();
    // The stored session appears in the live list here too, but it belongs to the call in
    // progress; leaving it would throw me out of my own call.
    controller->applyLiveList({response()});
    time->settle();
    EXPECT_EQ(api->count(u"leave g1 s1-1"_s), 0);
    EXPECT_EQ(store->read(), (StoredGroupCallSession{u"g1"_s, u"s1-1"_s}));
}

TEST_F(GroupCallControllerTest, OneToOneCallMediaHoldsTheGroupAndTheEarlierStateReturns) {
    joinWith({2}, CallKind::video);
    FakePeerConnection* connection = connectionTo(2);
    ASSERT_NE(connection, nullptr);
    connection->setState(RtcIceConnectionState::connected);
    time->settle();
    // Muting and unmuting leaves me unmuted by my own choice. Clearing the sent messages
    // afterwards means that only what the hold sends is checked.
    run(controller->toggleMute());
    run(controller->toggleMute());
    socket->sent.clear();

    controller->setHeldByOtherCall(true);
    time->settle();
    EXPECT_FALSE(controller->muted()) << "my own choices stay";
    // One state message covers both the mute and the camera, and no new offer is made.
    EXPECT_EQ(signalsTo(2), (QStringList{u"state"_s}));
    EXPECT_EQ(socket->sent.last().value("payload"_L1).toObject(),
              (QJsonObject{{u"muted"_s, true}, {u"cameraOn"_s, false}}));
    const auto first = stack->streams.first();
    // The microphone track is only disabled, so the same one can be enabled again. The camera
    // track is stopped to free the device, so a new stream is needed after the hold.
    EXPECT_FALSE(first->audio->isEnabled()) << "no voice reaches the group";
    EXPECT_TRUE(first->video->stopped) << "the camera is free for the other call";
    // The sender stays without a track, and the new camera track is put on the same sender when
    // the hold ends.
    EXPECT_EQ(connection->sendersOf(u"video"_s).first()->sent, nullptr);

    controller->setHeldByOtherCall(false);
    time->settle();
    EXPECT_TRUE(first->audio->isEnabled());
    ASSERT_EQ(stack->streams.size(), 2) << "the camera opens again";
    EXPECT_EQ(connection->sendersOf(u"video"_s).first()->sent, stack->streams.last()->video);
    EXPECT_EQ(socket->sent.last().value("payload"_L1).toObject(), (QJsonObject{{u"muted"_s, false}, {u"cameraOn"_s, true}}));
}

TEST_F(GroupCallControllerTest, ACameraThatFailsToTurnOnIsShownOffAndToldOff) {
    joinWith({2});
    connectionTo(2)->setState(RtcIceConnectionState::connected);
    time->settle();
    // Set only after the join, so that the call itself starts normally and just the camera fails.
    stack->cameraFailure = std::make_exception_ptr(RtcError("NotReadableError: busy"));
    QList<bool> shown;
    // Records the camera state at every change: it is shown on as soon as it is asked for and
    // taken back when opening fails.
    const QMetaObject::Connection watching = QObject::connect(controller.get(), &GroupCallController::changed,
                                                              [&, calls = controller.get()] { shown << calls->cameraOn(); });
    run(controller->toggleCamera());
    QObject::disconnect(watching);
    EXPECT_EQ(shown, (QList<bool>{true, false}));
    EXPECT_TRUE(log.contains(u"group call: camera (RtcError)"_s));
    const QJsonObject lastState = socket->sent.last().value("payload"_L1).toObject();
    // The default of true makes the check fail if the state does not mention the camera at all.
    EXPECT_EQ(lastState.value("cameraOn"_L1).toBool(true), false);
}

} // namespace
} // namespace ravolin::test
