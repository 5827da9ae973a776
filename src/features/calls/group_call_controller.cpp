/*
 * Runs one group call at a time through the phases idle, incoming, joining, inCall and ended.
 * begin() opens an attempt and end() closes it; both advance m_generation, and the coroutines
 * carry the number they began with so that stale() can tell them after an await that their call is
 * over. Starting a call, joining one by id and accepting a ring meet in enter(), which builds the
 * mesh from the server's answer. After that, channel frames and fetched snapshots both feed
 * m_call, and updates replace it only when GroupCall::isNewer() allows. Mesh, media and the hold
 * on the socket are given up in end().
 */
#include "features/calls/group_call_controller.h"

#include "core/async/cancelled.h"
#include "core/async/detach.h"
#include "core/async/until.h"
#include "core/net/api_error.h"
#include "core/util/log.h"
#include "features/calls/call_steps.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_signal_channel.h"
#include "features/calls/group_call_mesh.h"
#include "features/calls/group_call_session_store.h"
#include "features/calls/group_calls_api.h"
#include "features/calls/group_media.h"

namespace ravolin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Where the log lines of this controller come from.
const QString kArea = QStringLiteral("group call: ");

// Rethrows the stored exception to sort it by type, so failure must not be null. The order decides
// mixed cases: an error with status 429 and code BUSY gives busy, while a 429 with a code not
// named above that check gives tooMany. Anything unmatched, including exceptions other than
// ApiError, falls through to failed.
GroupCallProblem groupCallProblemOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        const QString code = error.code().value_or(QString());
        if (code == "CALLS_UNAVAILABLE"_L1) {
            return GroupCallProblem::unavailable;
        }
        if (code == "BUSY"_L1) {
            return GroupCallProblem::busy;
        }
        if (code == "CALL_FULL"_L1) {
            return GroupCallProblem::full;
        }
        if (error.status() == 429) {
            return GroupCallProblem::tooMany;
        }
        if (code == "BLOCKED"_L1 || code == "USER_GONE"_L1 || code == "NOT_A_MEMBER"_L1 || code == "INVALID_CALL"_L1) {
            return GroupCallProblem::refused;
        }
        if (error.kind() == ApiErrorKind::network) {
            return GroupCallProblem::network;
        }
    } catch (...) {
    }
    return GroupCallProblem::failed;
}

// A join that finds the call over or gone has no problem: the call simply ended.
std::optional<GroupCallProblem> joinProblemOf(const std::exception_ptr& failure) {
    if (isApiCode(failure, {"CALL_STATE", "CALL_NOT_FOUND"})) {
        return std::nullopt;
    }
    return groupCallProblemOf(failure);
}

// Separates a refused permission from other reasons for media not opening, because
// openLocalMedia() shows it as its own problem and does not log it. Needs a non-null failure.
bool isPermissionDenied(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MediaPermissionDenied&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Takes both pointers by value, so the coroutine frame keeps mesh and media alive after the
// controller has dropped them. Either may be null. The mesh goes first, since it was set up with
// this media.
QCoro::Task<> closeInBackground(std::shared_ptr<GroupCallMesh> mesh, std::shared_ptr<GroupLocalMedia> media) {
    if (mesh) {
        co_await mesh->close();
    }
    if (media) {
        try {
            co_await media->close();
        } catch (...) {
            logFailure(u"group call: close"_s, std::current_exception());
        }
    }
}

} // namespace

// The connections are kept in m_subscriptions so that dispose() can cut them before the object
// itself is gone.
GroupCallController::GroupCallController(Collaborators collaborators) : m_c(std::move(collaborators)) {
    m_subscriptions << QObject::connect(m_c.channel.get(), &CallSignalChannel::callFrame, this,
                                        [this](const QJsonObject& frame) { onCallFrame(frame); });
    m_subscriptions << QObject::connect(m_c.channel.get(), &CallSignalChannel::onlineChanged, this,
                                        [this](bool online) { onOnlineChanged(online); });
    m_subscriptions << QObject::connect(m_c.systemUi.get(), &SystemCallUi::callEvent, this,
                                        [this](const SystemCallUiEvent& event) { onSystemUiEvent(event); });
}

// dispose() returns at once on a second call, so an owner may already have called it.
GroupCallController::~GroupCallController() {
    dispose();
}

// The static empty map gives the reference something lasting to point at when there is no mesh.
// Callers should not keep the reference past end(), which gives the mesh up.
const QMap<qint64, std::shared_ptr<GroupPeerLink>>& GroupCallController::links() const {
    static const QMap<qint64, std::shared_ptr<GroupPeerLink>> kNone;
    return m_mesh ? m_mesh->links() : kNone;
}

bool GroupCallController::iAmSpeaking() const {
    return m_mesh && m_mesh->iAmSpeaking();
}

// m_roomId comes first because a call being started has a room before it has an m_call. A call
// joined by id is the reverse: its room is unknown until an update or the join answer supplies
// m_call.
std::optional<ChatRoom> GroupCallController::room() const {
    const std::optional<qint64> id = m_roomId ? m_roomId : (m_call ? std::optional<qint64>(m_call->roomId) : std::nullopt);
    return id && m_c.roomLookup ? m_c.roomLookup(*id) : std::nullopt;
}

// Counts a direct call as well, so a group call neither starts nor rings over one. The direct call
// hook is optional.
bool GroupCallController::isBusy() const {
    return isLive() || (m_c.directCallBusy && m_c.directCallBusy());
}

void GroupCallController::notify() {
    if (!m_disposed) {
        emit changed();
    }
}

// Turns a failing step into a log line, so the caller carries on with its next step. Both
// parameters are taken by value because the coroutine needs them after it suspends.
QCoro::Task<> GroupCallController::awaitLogged(QCoro::Task<> step, QString label) {
    if (const auto failure = (co_await attemptThrough(m_lifetime, std::move(step))).failure) {
        logFailure(u"group call: "_s + label, failure);
    }
}

// Not awaited: the call's own state moves on whether or not the system UI has answered.
void GroupCallController::systemUi(QCoro::Task<> operation) {
    detach(std::move(operation), u"group call: system ui"_s);
}

// Resets the state of one attempt and returns its generation for later stale() checks. It does not
// release mesh or media, so callers first make sure through isBusy() that no call is live. m_held,
// m_levelWatchers, m_lastResyncStart and m_endedIds are left as they are and carry over into the
// new call.
int GroupCallController::begin(GroupCallPhase phase, CallKind kind, std::optional<qint64> roomId) {
    m_ringTimer.reset();
    m_resyncTimer.reset();
    // m_resyncInFlight has to be cleared here, because a runResync() that finds itself stale
    // returns without doing so. Left set, it would make every requestResync() of the new call only
    // queue behind a run that is already over.
    m_resyncInFlight = m_resyncWantedAgain = m_restartWanted = false;
    m_resetTimer.reset();
    ++m_generation;
    m_phase = phase;
    m_phaseStartedAt = m_c.clock->now();
    m_kind = kind;
    m_roomId = roomId;
    m_call.reset();
    m_pendingCallId.reset();
    m_me.reset();
    m_ice.reset();
    m_iceFetchedAt.reset();
    m_iceFetch.reset();
    m_knownToSystemUi = m_acceptedFromRing = m_speakerApplied = m_screenHidden = m_muted = false;
    m_starterName.reset();
    m_inCallSince.reset();
    m_problem.reset();
    m_endReason.reset();
    // Video starts with loudspeaker and camera on, any other kind with both off.
    m_speakerOn = m_cameraOn = kind == CallKind::video;
    m_frontCamera = true;
    m_joiningBuffer.clear();
    m_joiningCount = 0;
    m_levelTimer.reset();
    // Watchers outlive a call but their timer does not: end() drops it, and sampling for an older
    // generation does not arm it again.
    if (m_levelWatchers > 0) {
        armLevelTimer();
    }
    notify();
    return m_generation;
}

// Does nothing unless a call is live, so a second end() for the same call is harmless. A quiet end
// goes straight back to idle; otherwise phase ended stays visible with its problem or reason until
// m_resetTimer fires. It sends the server no leave or decline; callers do that where it is needed.
void GroupCallController::end(bool quiet, std::optional<GroupCallProblem> problem, std::optional<CallEndReason> reason) {
    if (!isLive()) {
        return;
    }
    // Only a call that is over for everyone is remembered, and onCallFrame() then ignores late
    // rings for it. One that was merely left or declined may ring again.
    if (m_call && m_call->isEnded()) {
        rememberEndedCall(m_endedIds, m_call->id, kEndedIds);
    }
    // Advanced before anything is torn down, so coroutines waiting on this call find themselves
    // stale when they resume.
    ++m_generation;
    m_ringTimer.reset();
    m_resyncTimer.reset();
    m_levelTimer.reset();
    // Moved into locals so that the members are empty at once, while the detached close keeps the
    // objects alive until it finishes.
    std::shared_ptr<GroupCallMesh> mesh = std::move(m_mesh);
    std::shared_ptr<GroupLocalMedia> media = std::move(m_localMedia);
    m_mesh.reset();
    m_localMedia.reset();
    if (mesh || media) {
        detach(closeInBackground(std::move(mesh), std::move(media)), u"group call: close"_s);
    }
    m_joiningBuffer.clear();
    m_joiningCount = 0;
    m_iceFetch.reset();
    if (m_call) {
        systemUi(m_c.systemUi->endCall(m_call->id));
    }
    // m_me is set only in enter(), right where the session is saved. An attempt that failed
    // earlier therefore leaves a session stored by a previous run for leaveStaleSession() to deal
    // with.
    if (m_me) {
        detach(m_c.sessionStore->clear(), u"group call: session"_s);
    }
    if (m_holdingSocket) {
        m_c.channel->holdSocket(false);
        m_holdingSocket = false;
    }
    m_screenHidden = false;
    m_endReason = reason;
    m_problem = problem;
    m_phase = GroupCallPhase::ended;
    // The phase is already ended here, which resetToIdle() insists on. It also sends the
    // notification, so listeners of a quiet end hear of idle only.
    if (quiet) {
        resetToIdle();
        return;
    }
    notify();
    // m_call, m_problem and m_endReason stay readable during this time. begin() drops the timer,
    // so a new call can start before it fires.
    m_resetTimer = m_c.timers->start(m_accessibleNavigation ? kEndedViewAccessible : kEndedView, [this] {
        m_resetTimer.reset();
        resetToIdle();
    });
}

// The phase check keeps a late reset from wiping a call that has begun since.
void GroupCallController::resetToIdle() {
    if (m_phase != GroupCallPhase::ended) {
        return;
    }
    m_phase = GroupCallPhase::idle;
    m_call.reset();
    m_me.reset();
    m_roomId.reset();
    m_endReason.reset();
    m_problem.reset();
    m_inCallSince.reset();
    m_starterName.reset();
    notify();
}

// The flag lets several steps of one call ask for the socket while the channel sees a single hold,
// which end() releases once.
void GroupCallController::holdSocket() {
    if (!m_holdingSocket) {
        m_holdingSocket = true;
        m_c.channel->holdSocket(true);
    }
}

void GroupCallController::leaveInBackground(const QString& callId, const QString& sessionId) {
    requestInBackground(m_c.api->leave(callId, sessionId), kArea);
}

// For an answer to create or join that no longer leads into a call. The server has already opened
// a session by then, and without this request the user would stay listed as a participant.
void GroupCallController::leaveAbandonedSession(const GroupCallResponse& response) {
    if (response.me && response.me->sessionId) {
        leaveInBackground(response.groupCall.id, *response.me->sessionId);
    }
}

void GroupCallController::declineInBackground(const QString& callId) {
    requestInBackground(m_c.api->decline(callId), kArea);
}

// Starting and joining.

QCoro::Task<> GroupCallController::startGroupCall(qint64 roomId, CallKind kind) {
    // Opens the media before asking the server, so a refused microphone or camera creates no call.
    // Then it creates the call and enters it, or joins the one the room already has.
    if (isBusy() || m_disposed) {
        co_return;
    }
    const int g = begin(GroupCallPhase::joining, kind, roomId);
    holdSocket();
    // openLocalMedia() has already ended the call or cleaned up when it returns null, so there is
    // nothing left to do here.
    if (!co_await openLocalMedia(g, kind)) {
        co_return;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->create(roomId, kind));
    // The user may have left while the request was under way. If it succeeded all the same, the
    // new session has to be given back.
    if (stale(g)) {
        if (response) {
            leaveAbandonedSession(*response);
        }
        co_return;
    }
    if (failure) {
        logApiFailure(kArea, failure);
        // Someone else's call is already running in this room, so this attempt turns into a join
        // under the same generation.
        if (isApiCode(failure, {"GROUP_CALL_LIVE"})) {
            co_await joinLiveCallOfRoom(g, roomId, kind);
        } else {
            end(false, groupCallProblemOf(failure), std::nullopt);
        }
        co_return;
    }
    enter(g, *response);
}

// The wanted kind is ignored in favour of the live call's own. Asking for video in a room with a
// running audio call therefore joins with audio, and joinFlow() swaps the media opened for video.
QCoro::Task<> GroupCallController::joinLiveCallOfRoom(int g, qint64 roomId, CallKind) {
    const auto [live, failure] = co_await attemptThrough(m_lifetime, m_c.api->live());
    if (failure) {
        logApiFailure(kArea, failure);
        if (!stale(g)) {
            end(false, groupCallProblemOf(failure), std::nullopt);
        }
        co_return;
    }
    if (stale(g)) {
        co_return;
    }
    for (const GroupCallResponse& entry : *live) {
        if (entry.groupCall.roomId == roomId && !entry.groupCall.isEnded()) {
            co_await joinFlow(g, entry.groupCall.id, entry.groupCall.kind);
            co_return;
        }
    }
    // The list has no running call for the room, for instance because it ended between the refused
    // create and this request.
    end(false, GroupCallProblem::failed, std::nullopt);
}

// The room is not known yet; enter() fills it in from the call.
QCoro::Task<> GroupCallController::joinGroupCall(QString callId, CallKind kind) {
    if (isBusy() || m_disposed) {
        co_return;
    }
    const int g = begin(GroupCallPhase::joining, kind, std::nullopt);
    holdSocket();
    co_await joinFlow(g, callId, kind);
}

// The shared path of accept(), joinGroupCall() and joinLiveCallOfRoom(): media, then a working
// channel, then the join request. The caller has already set phase joining and taken the hold on
// the socket. m_pendingCallId lets frames for this call be recognised while m_call is still empty.
QCoro::Task<> GroupCallController::joinFlow(int g, QString callId, CallKind kind) {
    m_pendingCallId = callId;
    // Media opened by startGroupCall() are reused when the kind fits. Otherwise they are closed
    // and the speaker and camera defaults are set again for the new kind.
    if (!m_localMedia || kind != m_kind) {
        if (const std::shared_ptr<GroupLocalMedia> old = std::move(m_localMedia)) {
            detach(closeInBackground(nullptr, old), u"group call: close"_s);
        }
        m_localMedia.reset();
        m_kind = kind;
        m_speakerOn = m_cameraOn = kind == CallKind::video;
        notify();
        if (!co_await openLocalMedia(g, kind)) {
            co_return;
        }
    }
    // Joining waits for the channel because updates and signals for the call arrive over it.
    if (!co_await waitOnline(g)) {
        // waitOnline() answers false both for a timeout and for a call that is already over; only
        // the timeout still needs an end().
        if (!stale(g)) {
            end(false, GroupCallProblem::network, std::nullopt);
        }
        co_return;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->join(callId));
    if (stale(g)) {
        if (response) {
            leaveAbandonedSession(*response);
        }
        co_return;
    }
    if (failure) {
        logApiFailure(kArea, failure);
        end(false, joinProblemOf(failure), std::nullopt);
        co_return;
    }
    enter(g, *response);
}

// Tells whether the channel is online and attempt g still current, waiting at most
// kCallSocketWait. Nothing suspends between the isOnline() check and the connect, so a change
// cannot slip through between them on this thread.
QCoro::Task<bool> GroupCallController::waitOnline(int g) {
    if (m_c.channel->isOnline()) {
        co_return !stale(g);
    }
    Completer<void> online;
    const QMetaObject::Connection connection =
        QObject::connect(m_c.channel.get(), &CallSignalChannel::onlineChanged, this, [online](bool now) {
            if (now) {
                online.complete();
            }
        });
    bool cameOnline = true;
    try {
        co_await m_lifetime.guard(withTimeout(online.future(), kCallSocketWait, *m_c.timers));
    } catch (const TimedOut&) {
        cameOnline = false;
    }
    QObject::disconnect(connection);
    co_return cameOnline && !stale(g);
}

// Opens microphone and, for video, camera, and makes them m_localMedia. On failure it ends the
// call itself and returns null, so callers just return.
QCoro::Task<std::shared_ptr<GroupLocalMedia>> GroupCallController::openLocalMedia(int g, CallKind kind) {
    const auto [opened, failure] = co_await attemptThrough(m_lifetime, GroupLocalMedia::open(m_c.mediaOpener, kind == CallKind::video));
    if (failure) {
        const bool denied = isPermissionDenied(failure);
        if (!denied) {
            logFailure(u"group call: media not opened"_s, failure);
        }
        if (!stale(g)) {
            // Someone who accepted a ring but has no media cannot join, so the server is told to
            // stop ringing them. This is decided before end(), which changes the phase it tests.
            if (m_phase == GroupCallPhase::joining && m_acceptedFromRing && m_call && !m_me) {
                declineInBackground(m_call->id);
            }
            end(false, denied ? GroupCallProblem::permission : GroupCallProblem::failed, std::nullopt);
        }
        co_return std::shared_ptr<GroupLocalMedia>();
    }
    const std::shared_ptr<GroupLocalMedia> media = *opened;
    // The call ended while the media were opening. end() could not close what m_localMedia did not
    // yet hold, so it is closed here.
    if (stale(g)) {
        detach(closeInBackground(nullptr, media), u"group call: close"_s);
        co_return std::shared_ptr<GroupLocalMedia>();
    }
    m_localMedia = media;
    // The user can press mute, speaker or camera, or another call can hold this one, while
    // m_localMedia is still null. The toggles then change only their flags, and these lines carry
    // the flags over to the opened media.
    co_await awaitLogged(media->setSpeakerphone(m_speakerOn), u"speaker"_s);
    if (m_muted) {
        co_await awaitLogged(media->setMuted(true), u"mute"_s);
    }
    if (media->isVideoCall() && !m_cameraOn) {
        co_await awaitLogged(media->setCamera(false), u"camera"_s);
    }
    if (m_held) {
        co_await awaitLogged(media->setHeld(true, m_muted, m_cameraOn), u"hold"_s);
    }
    co_return media;
}

// Turns a successful create or join answer into a running call, without suspending, so no frame is
// handled halfway through. Each early exit ends the attempt and also gives back the session,
// because end() itself sends no leave.
void GroupCallController::enter(int g, const GroupCallResponse& response) {
    if (!m_localMedia || !response.me || !response.me->isJoinedSession()) {
        end(false, GroupCallProblem::failed, std::nullopt);
        leaveAbandonedSession(response);
        return;
    }
    if (!response.ice) {
        end(false, GroupCallProblem::unavailable, std::nullopt);
        leaveAbandonedSession(response);
        return;
    }
    // An update may have overtaken the answer while joining and already sit in m_call. That one is
    // kept unless the answer is newer, so participants do not jump back to an older state.
    const GroupCall call = m_call && m_call->id == response.groupCall.id && !GroupCall::isNewer(response.groupCall, m_call)
                               ? *m_call
                               : response.groupCall;
    if (call.isEnded()) {
        m_call = call;
        end(false, std::nullopt, call.endReason);
        leaveAbandonedSession(response);
        return;
    }
    m_call = call;
    m_me = response.me;
    m_roomId = call.roomId;
    m_ice = response.ice;
    m_iceFetchedAt = m_c.clock->now();
    m_phase = GroupCallPhase::inCall;
    m_inCallSince = m_c.clock->now();
    // Kept so that a later run can leave this session through leaveStaleSession() if the app stops
    // without leaving.
    detach(m_c.sessionStore->save(call.id, *m_me->sessionId), u"group call: session not kept"_s);

    GroupCallMesh::Setup setup;
    setup.callId = call.id;
    setup.myUserId = m_c.myUserId;
    setup.video = m_localMedia->isVideoCall();
    setup.localMedia = m_localMedia;
    // Captures the channel rather than this, so sending does not depend on the controller.
    setup.send = [channel = m_c.channel](const QJsonObject& frame) { return channel->send(frame); };
    setup.iceConfig = [this] { return iceConfig(); };
    // Carries g so that changes reported by a mesh still closing are not taken for changes in the
    // next call.
    setup.changed = [this, g] { onMeshChanged(g); };
    setup.requestResync = [this] { requestResync(); };
    setup.timers = m_c.timers;
    setup.clock = m_c.clock;
    m_mesh = std::make_shared<GroupCallMesh>(std::move(setup));
    // Comes before applyCall(), so the mesh knows about mute, camera and hold before it is given
    // any participants.
    applyLocalState();
    applyCall(call);

    // Signals that came in while joining are replayed in arrival order, after applyCall() has told
    // the mesh who takes part. Frames buffered for other calls are dropped.
    const QList<QJsonObject> early = m_joiningBuffer.take(call.id);
    m_joiningBuffer.clear();
    m_joiningCount = 0;
    for (const QJsonObject& frame : early) {
        m_mesh->handleSignal(frame);
    }
    // A call that rang through the system UI is already known there, and reporting it as started
    // would announce it twice.
    if (!m_knownToSystemUi) {
        m_knownToSystemUi = true;
        const std::optional<ChatRoom> stored = room();
        systemUi(m_c.systemUi->reportGroupCallStarted(call, stored && stored->name ? *stored->name : QString()));
    }
    systemUi(m_c.systemUi->reportConnected(call.id));
    applySpeaker();
    if (call.state == CallState::ringing) {
        armRingTimer(kFirstRingCheck, &GroupCallController::inCallRingCheck);
    }
    notify();
}

// Compares nothing itself: callers must already have established that call is not older than
// m_call.
void GroupCallController::applyCall(const GroupCall& call) {
    m_call = call;
    if (m_mesh && m_me && m_me->sessionId && m_me->joinSeq) {
        m_mesh->applyParticipants(call.participants, *m_me->joinSeq, *m_me->sessionId);
    }
    notify();
}

// Rings.

void GroupCallController::onRing(const GroupCall& call, std::optional<QString> starterName, bool system) {
    // While another call is live the ring is dropped without an answer to the server.
    if (isBusy() || m_disposed) {
        return;
    }
    begin(GroupCallPhase::incoming, call.kind, call.roomId);
    m_call = call;
    const std::optional<ChatRoom> stored = room();
    // Points into stored, so it may be used only while that local lives.
    const RoomMember* starter = nullptr;
    if (stored) {
        for (const RoomMember& member : stored->members) {
            if (member.id == call.startedBy) {
                starter = &member;
                break;
            }
        }
    }
    m_starterName = starterName ? starterName : (starter ? starter->displayName : std::nullopt);
    // The caller passes system as false when the system UI is already showing this ring. Setting
    // m_knownToSystemUi keeps enter() from reporting the call again, and the socket is held so
    // that ring_stop and updates can arrive.
    if (system && !m_c.systemUi->appShowsIncomingCalls()) {
        m_knownToSystemUi = true;
        holdSocket();
        std::optional<QString> avatar;
        if (stored && stored->avatar && !stored->avatar->url.isEmpty()) {
            avatar = stored->avatar->url;
        } else if (starter && starter->avatar && !starter->avatar->url.isEmpty()) {
            avatar = starter->avatar->url;
        }
        systemUi(m_c.systemUi->showIncomingGroupCall(
            GroupCallIncomingInfo{call, stored && stored->name ? *stored->name : QString(), m_starterName, avatar}));
    }
    armRingTimer(kFirstRingCheck);
    notify();
}

// Serves both the incoming ring and the ringing phase of a joined call, one timer at a time. The
// generation is taken when arming, so a check that fires after its call has ended finds itself
// stale.
void GroupCallController::armRingTimer(std::chrono::milliseconds delay, RingCheck check) {
    const int g = m_generation;
    m_ringTimer = m_c.timers->start(delay, [this, g, check] {
        m_ringTimer.reset();
        detach((this->*check)(g), u"group call: ring check"_s);
    });
}

QCoro::Task<> GroupCallController::onRingTimer(int g) {
    co_await checkRing(g);
    if (stale(g) || m_phase != GroupCallPhase::incoming) {
        co_return;
    }
    // Counted from begin() on the local clock. checkRing() only logs a failed request, so this
    // limit is what stops a ring when the server cannot be reached.
    if (m_phaseStartedAt.msecsTo(m_c.clock->now()) >= kMissedAfter.count()) {
        end(true, std::nullopt, CallEndReason::missed);
    } else {
        armRingTimer(kRingCheckPeriod);
    }
}

// Asks the server whether the ring still stands and ends it quietly if not. A failed request
// leaves the ring as it is. Reconnects and system UI events call it too, which is why arming the
// timer is left to onRingTimer().
QCoro::Task<> GroupCallController::checkRing(int g) {
    if (!m_call || stale(g)) {
        co_return;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->get(m_call->id));
    if (failure) {
        logApiFailure(kArea, failure);
        co_return;
    }
    // The phase has to be tested besides the generation, because accept() keeps the generation.
    // Without it, an answer arriving just after accept() would end the call being joined.
    if (stale(g) || m_phase != GroupCallPhase::incoming) {
        co_return;
    }
    // The ring is over when the call has ended, nobody is in it any more, or this user is no
    // longer ringing, as after answering on another device.
    if (response->groupCall.isEnded() || response->groupCall.participants.isEmpty() || !response->me ||
        response->me->state != GroupMemberState::ringing) {
        end(true, std::nullopt, std::nullopt);
    }
}

// Polls while the joined call is still ringing, so the state moves on even if an update frame is
// lost. It stops arming itself once the state changes.
QCoro::Task<> GroupCallController::inCallRingCheck(int g) {
    if (stale(g) || !m_call || m_call->state != CallState::ringing) {
        co_return;
    }
    co_await m_lifetime.guard(refresh(g, false));
    if (!stale(g) && m_call && m_call->state == CallState::ringing) {
        armRingTimer(kRingCheckPeriod, &GroupCallController::inCallRingCheck);
    }
}

// Keeps the generation and m_call instead of calling begin(), which would forget the call that
// rang.
QCoro::Task<> GroupCallController::accept() {
    if (m_phase != GroupCallPhase::incoming || !m_call) {
        co_return;
    }
    const int g = m_generation;
    // A copy, because update frames may replace m_call while the join is under way.
    const GroupCall call = *m_call;
    m_phase = GroupCallPhase::joining;
    // Lets openLocalMedia() decline the ring if no media can be opened.
    m_acceptedFromRing = true;
    m_ringTimer.reset();
    holdSocket();
    notify();
    co_await joinFlow(g, call.id, call.kind);
}

QCoro::Task<> GroupCallController::decline() {
    if (m_phase != GroupCallPhase::incoming || !m_call) {
        co_return;
    }
    // Copied first because the quiet end() clears m_call. The ring disappears locally before the
    // server is asked, and a failed request is only logged.
    const QString callId = m_call->id;
    end(true, std::nullopt, std::nullopt);
    try {
        co_await m_c.api->decline(callId);
    } catch (...) {
        logApiFailure(kArea, std::current_exception());
    }
}

QCoro::Task<> GroupCallController::leave() {
    if (m_phase == GroupCallPhase::incoming) {
        co_await decline();
        co_return;
    }
    if (!isLive()) {
        co_return;
    }
    const std::optional<QString> callId = m_call ? std::optional<QString>(m_call->id) : std::nullopt;
    const std::optional<QString> sessionId = m_me ? m_me->sessionId : std::nullopt;
    end(false, std::nullopt, std::nullopt);
    // There is no session while joining. If a join or create request is already out, its answer
    // comes back stale and leaveAbandonedSession() handles it.
    if (callId && sessionId) {
        leaveInBackground(*callId, *sessionId);
    }
}

QCoro::Task<> GroupCallController::afterOpen(bool fromSystemUi, bool accept, bool decline) {
    // Once the system UI knows the call this stays true until the next begin(); an open from
    // inside the app must not take it back.
    m_knownToSystemUi = m_knownToSystemUi || fromSystemUi;
    if (m_knownToSystemUi) {
        holdSocket();
    }
    // The parameters hide the methods of the same name, hence this->. If both are set, accept
    // wins.
    if (accept) {
        co_await this->accept();
    } else if (decline) {
        co_await this->decline();
    }
}

QCoro::Task<> GroupCallController::openGroupCall(QString callId, OpenOptions options) {
    // Asked twice, because the ring frame for this call may arrive while the request below is
    // under way.
    const auto isCurrentIncoming = [&] { return m_call && m_call->id == callId && m_phase == GroupCallPhase::incoming; };
    if (isCurrentIncoming()) {
        co_await afterOpen(options.fromSystemUi, options.accept, options.decline);
        co_return;
    }
    // Declining needs only the id, so a call that is not the current ring is declined without
    // loading it.
    if (options.decline) {
        declineInBackground(callId);
        co_return;
    }
    if (isBusy()) {
        // The system UI is showing a call that will not be taken, so it has to be told to close
        // it. The failure and no-longer-ringing cases below do the same.
        if (options.fromSystemUi) {
            systemUi(m_c.systemUi->endCall(callId));
        }
        co_return;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->get(callId));
    if (failure) {
        logApiFailure(kArea, failure);
        if (options.fromSystemUi) {
            systemUi(m_c.systemUi->endCall(callId));
        }
        co_return;
    }
    if (isCurrentIncoming()) {
        co_await afterOpen(options.fromSystemUi, options.accept, options.decline);
        co_return;
    }
    const GroupCall& call = response->groupCall;
    const std::optional<GroupMemberState> mine =
        response->me ? std::optional<GroupMemberState>(response->me->state) : std::nullopt;
    // To be shown, a call must still be ringing for this user. To be accepted, it is enough not to
    // have joined yet: with no member entry mine is empty, which differs from joined, so accepting
    // goes ahead while plain opening does not.
    const bool rings =
        options.accept ? mine != GroupMemberState::joined : mine == GroupMemberState::ringing;
    if (!call.isEnded() && !call.participants.isEmpty() && rings && !isBusy()) {
        onRing(call, options.starterName, !options.fromSystemUi);
        co_await afterOpen(options.fromSystemUi, options.accept, options.decline);
    } else if (options.fromSystemUi) {
        systemUi(m_c.systemUi->endCall(callId));
    }
}

// The result says whether callId is the live call, not whether something was ended: in phases
// joining and inCall it returns true and leaves the call alone.
bool GroupCallController::cancelRinging(const QString& callId) {
    if (!m_call || m_call->id != callId || !isLive()) {
        return false;
    }
    if (m_phase == GroupCallPhase::incoming) {
        end(true, std::nullopt, std::nullopt);
    }
    return true;
}

// Frames.

void GroupCallController::onCallFrame(const QJsonObject& frame) {
    if (m_disposed) {
        return;
    }
    const QString type = frame.value("type"_L1).toString();
    if (type == "call.group.ring"_L1) {
        const std::optional<GroupCall> call = groupCallOfFrame(frame);
        // Repeated rings for the current call and late rings for ended ones are dropped here, so
        // neither restarts the ringing.
        if (!call || call->isEnded() || (m_call && m_call->id == call->id) || m_endedIds.contains(call->id)) {
            return;
        }
        onRing(*call, std::nullopt);
    } else if (type == "call.group.ring_stop"_L1) {
        const QJsonValue id = frame.value("call"_L1).toObject().value("id"_L1);
        if (!id.isString()) {
            return;
        }
        // A ring that is not the current call may still be on show in the system UI. For the
        // current call a stop counts only while it is incoming; after accept() it is ignored.
        if (!m_call || m_call->id != id.toString()) {
            systemUi(m_c.systemUi->dismissIncoming(id.toString()));
        } else if (m_phase == GroupCallPhase::incoming) {
            end(true, std::nullopt, std::nullopt);
        }
    } else if (type == "call.group.updated"_L1) {
        const std::optional<GroupCall> call = groupCallOfFrame(frame);
        // A call joined by id has no m_call until its first update or the join answer, so
        // m_pendingCallId is matched instead.
        if (call && ((m_call && m_call->id == call->id) || (!m_call && m_pendingCallId == call->id))) {
            onUpdated(*call);
        }
    } else if (type == "call.group.ended"_L1) {
        const std::optional<GroupCall> call = groupCallOfFrame(frame);
        if (!call) {
            return;
        }
        if (!m_call || m_call->id != call->id) {
            systemUi(m_c.systemUi->dismissIncoming(call->id));
        } else if (isLive()) {
            const bool quiet = m_phase == GroupCallPhase::incoming;
            // Stored before end(), which looks at m_call to decide whether the id belongs among
            // the ended ones.
            m_call = call;
            end(quiet, std::nullopt, call->endReason);
        }
    } else if (type == "call.group.signal"_L1) {
        const QJsonValue callId = frame.value("callId"_L1);
        if (!callId.isString()) {
            return;
        }
        // There is no mesh before enter(), so signals wait in m_joiningBuffer. When the id is not
        // known yet, as while create is under way, frames for any call are kept and enter() picks
        // the right ones. kJoiningBuffer limits the total over all ids, and frames beyond it are
        // dropped.
        if (m_phase == GroupCallPhase::joining) {
            const std::optional<QString> expected = m_call ? std::optional<QString>(m_call->id) : m_pendingCallId;
            if ((expected && *expected != callId.toString()) || m_joiningCount >= kJoiningBuffer) {
                return;
            }
            m_joiningBuffer[callId.toString()] << frame;
            ++m_joiningCount;
        } else if (m_phase == GroupCallPhase::inCall && m_call && m_call->id == callId.toString() && m_mesh) {
            m_mesh->handleSignal(frame);
        }
    } else if (type == "error"_L1) {
        // An error about this call may mean that local state no longer matches the server, so a
        // fresh snapshot is fetched.
        if (m_phase == GroupCallPhase::inCall && m_call && frame.value("callId"_L1).toString() == m_call->id) {
            requestResync();
        }
    }
}

// Frames can arrive late or twice, so whatever is not newer than m_call is ignored.
void GroupCallController::onUpdated(const GroupCall& call) {
    if (!GroupCall::isNewer(call, m_call)) {
        return;
    }
    if (call.isEnded()) {
        const bool quiet = m_phase == GroupCallPhase::incoming;
        m_call = call;
        end(quiet, std::nullopt, call.endReason);
        return;
    }
    switch (m_phase) {
    case GroupCallPhase::incoming:
        m_call = call;
        notify();
        break;
    case GroupCallPhase::inCall: {
        if (!m_me || !m_me->sessionId) {
            return;
        }
        // This user's own entry decides whether the call goes on here. If it is missing, the user
        // was removed. If it carries another session, say B while this device joined as A, the
        // call has moved to another device.
        const GroupCallParticipant* mine = call.participantOf(m_c.myUserId);
        if (!mine) {
            m_call = call;
            end(false, GroupCallProblem::removed, std::nullopt);
        } else if (mine->sessionId == *m_me->sessionId) {
            applyCall(call);
        } else {
            m_call = call;
            end(false, GroupCallProblem::movedElsewhere, std::nullopt);
        }
        break;
    }
    // Only stored: enter() later weighs it against the join answer.
    case GroupCallPhase::joining: m_call = call; break;
    case GroupCallPhase::idle:
    case GroupCallPhase::ended: break;
    }
}

// Resync.

QCoro::Task<bool> GroupCallController::refresh(int g, bool restart) {
    // Returns true only if the call goes on with a fresh answer. False does not mean it has ended:
    // after a failed request it continues as before.
    if (!m_call) {
        co_return false;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->get(m_call->id));
    if (stale(g)) {
        co_return false;
    }
    if (failure) {
        logApiFailure(kArea, failure);
        co_return false;
    }
    const bool goesOn = applyResponse(*response);
    if (goesOn && restart && m_mesh) {
        m_mesh->restartStalled();
    }
    co_return goesOn;
}

// Applies a fetched snapshot and returns whether the call goes on; on some paths it ends the call,
// so callers must look at the result before using the mesh.
bool GroupCallController::applyResponse(const GroupCallResponse& response) {
    const GroupCall& call = response.groupCall;
    const bool mySession = response.me && response.me->isJoinedSession() && m_me && response.me->sessionId == m_me->sessionId;
    if (GroupCall::isNewer(call, m_call)) {
        if (call.isEnded()) {
            m_call = call;
            end(false, std::nullopt, call.endReason);
            return false;
        }
        if (mySession && call.participantOf(m_c.myUserId)) {
            if (response.ice) {
                m_ice = response.ice;
                m_iceFetchedAt = m_c.clock->now();
            }
            applyCall(call);
            return true;
        }
        m_call = call;
        if (mySession) {
            end(false, GroupCallProblem::removed, std::nullopt);
        } else if (response.me && response.me->isJoinedSession()) {
            // Still joined, but under another session: this user took the call over elsewhere.
            end(false, GroupCallProblem::movedElsewhere, std::nullopt);
        } else {
            const std::optional<ChatRoom> stored = room();
            // The answer does not say why this user is out, so the stored room decides. If it is
            // missing, or is a group in which the user has no role, they count as removed;
            // otherwise the call counts as failed.
            const bool gone = !stored || (stored->kind == ChatKind::group && !stored->myRole);
            end(false, gone ? GroupCallProblem::removed : GroupCallProblem::failed, std::nullopt);
        }
        return false;
    }
    if (m_call && m_call->isEnded()) {
        return false;
    }
    // A snapshot with nothing new about the call can still carry a fresh ICE configuration, which
    // is taken if it belongs to this session.
    if (response.ice && response.me && m_me && response.me->sessionId == m_me->sessionId) {
        m_ice = response.ice;
        m_iceFetchedAt = m_c.clock->now();
    }
    return true;
}

// Hands out the stored configuration while it is younger than kIceReuse. After that, callers
// asking at the same time share one fetch, so several peer links cause a single request.
QCoro::Task<std::optional<IceConfig>> GroupCallController::iceConfig() {
    if (m_ice && m_iceFetchedAt && m_iceFetchedAt->msecsTo(m_c.clock->now()) < kIceReuse.count()) {
        co_return m_ice;
    }
    if (!m_iceFetch) {
        m_iceFetch = share(fetchIce(m_generation));
    }
    // Copied because the member can be reset while this coroutine waits.
    const SharedFuture<std::optional<IceConfig>> fetch = *m_iceFetch;
    co_return co_await m_lifetime.guard(fetch);
}

QCoro::Task<std::optional<IceConfig>> GroupCallController::fetchIce(int g) {
    struct ClearMarker {
        GroupCallController* self;
        int generation;
        ~ClearMarker() {
            // A fetch left over from an earlier call must not erase the marker of a fetch that the
            // current call has started.
            if (!self->stale(generation)) {
                self->m_iceFetch.reset();
            }
        }
    };
    if (!m_call) {
        co_return std::nullopt;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->get(m_call->id));
    const ClearMarker clear{this, g};
    if (failure) {
        logApiFailure(kArea, failure);
        // The last configuration is handed out even past kIceReuse, so a failed request does not
        // by itself leave a link without servers.
        co_return m_ice;
    }
    if (!stale(g) && applyResponse(*response)) {
        co_return response->ice;
    }
    co_return std::nullopt;
}

// Merges bursts of requests. One during a run is noted and follows it, one while the timer is set
// joins that timer, and starts lie at least kResyncGap apart. A wish to restart is recorded before
// these exits, so it reaches whichever run comes next.
void GroupCallController::requestResync(bool restart) {
    if (m_phase != GroupCallPhase::inCall || m_disposed) {
        return;
    }
    if (restart) {
        m_restartWanted = true;
    }
    if (m_resyncInFlight) {
        m_resyncWantedAgain = true;
        return;
    }
    if (m_resyncTimer) {
        return;
    }
    // The first request counts as a full gap and runs at once. As an example, with a gap of 2000
    // ms and the last start 500 ms ago, the wait would be 1500 ms.
    const qint64 sinceLast = m_lastResyncStart ? m_lastResyncStart->msecsTo(m_c.clock->now()) : kResyncGap.count();
    const qint64 wait = kResyncGap.count() - sinceLast;
    const int g = m_generation;
    if (wait <= 0) {
        detach(runResync(g), u"group call: resync"_s);
        return;
    }
    m_resyncTimer = m_c.timers->start(std::chrono::milliseconds(wait), [this, g] {
        m_resyncTimer.reset();
        detach(runResync(g), u"group call: resync"_s);
    });
}

QCoro::Task<> GroupCallController::runResync(int g) {
    if (stale(g) || m_phase != GroupCallPhase::inCall) {
        co_return;
    }
    // Taken before the await, so a restart asked for during this run stays set for the next one.
    const bool restart = std::exchange(m_restartWanted, false);
    m_resyncInFlight = true;
    m_lastResyncStart = m_c.clock->now();
    // Read before the request: whatever the mesh numbers while the snapshot is on its way may not
    // be covered by it and must survive the drop below.
    const int newest = m_mesh ? m_mesh->newestPendingNumber() : 0;
    const bool goesOn = co_await refresh(g, restart);
    if (stale(g)) {
        co_return;
    }
    if (goesOn && m_mesh) {
        m_mesh->dropPendingUpTo(newest);
    }
    m_resyncInFlight = false;
    // Goes through requestResync() rather than looping, so the gap between runs is kept.
    if (std::exchange(m_resyncWantedAgain, false)) {
        requestResync();
    }
}

// Frames sent while the channel was down may be lost, so coming back online triggers a query: for
// a ring whether it still stands, for a running call a resync that also restarts stalled links.
void GroupCallController::onOnlineChanged(bool online) {
    if (!online || m_disposed) {
        return;
    }
    if (m_phase == GroupCallPhase::incoming) {
        detach(checkRing(m_generation), u"group call: ring check"_s);
    } else if (m_phase == GroupCallPhase::inCall) {
        requestResync(true);
    }
}

void GroupCallController::onMeshChanged(int g) {
    if (stale(g) || m_disposed) {
        return;
    }
    // The speaker choice is applied once more when the first peer connects. The flag keeps later
    // mesh changes from repeating it.
    if (!m_speakerApplied) {
        for (const auto& link : links()) {
            if (link->phase == PeerPhase::connected) {
                m_speakerApplied = true;
                applySpeaker();
                break;
            }
        }
    }
    notify();
}

// Only ever switches the loudspeaker on; with m_speakerOn false the audio route is left alone.
void GroupCallController::applySpeaker() {
    if (m_speakerOn && m_localMedia) {
        detach(awaitLogged(m_localMedia->setSpeakerphone(true), u"speaker"_s), u"group call: speaker"_s);
    }
}

// Levels.

void GroupCallController::watchLevels(bool on) {
    // Counts watchers instead of keeping a flag, so one view closing does not stop the levels for
    // another. An unmatched off at 0 stays at 0.
    m_levelWatchers = std::clamp(m_levelWatchers + (on ? 1 : -1), 0, kMaxLevelWatchers);
    if (m_levelWatchers == 0) {
        m_levelTimer.reset();
    } else if (!m_levelTimer) {
        armLevelTimer();
    }
}

void GroupCallController::armLevelTimer() {
    const int g = m_generation;
    m_levelTimer = m_c.timers->start(kLevelPeriod, [this, g] { detach(sampleLevels(g), u"group call: levels"_s); });
}

QCoro::Task<> GroupCallController::sampleLevels(int g) {
    // The local pointer keeps the mesh alive through the await even if end() drops it. The next
    // period starts only after sampling is done, so samples do not pile up.
    if (const std::shared_ptr<GroupCallMesh> mesh = m_mesh) {
        co_await m_lifetime.guard(mesh->sampleLevels());
    }
    if (!stale(g) && m_levelWatchers > 0) {
        armLevelTimer();
    }
}

// Toggles.

void GroupCallController::applyLocalState() {
    // A hold overrides the user's choices without changing them: with camera on and unmuted, a
    // held call reports camera off and muted, and releasing it brings both back.
    if (m_mesh) {
        m_mesh->setLocalState(!m_held && m_cameraOn, m_held || m_muted);
    }
}

QCoro::Task<> GroupCallController::toggleMute() {
    const bool next = !m_muted;
    co_await setMuted(next);
    // Reported here and not in setMuted(), which also serves mute events from the system UI and
    // would echo them back.
    if (m_knownToSystemUi && m_call) {
        systemUi(m_c.systemUi->setMuted(m_call->id, next));
    }
}

QCoro::Task<> GroupCallController::setMuted(bool muted) {
    m_muted = muted;
    notify();
    applyLocalState();
    if (const std::shared_ptr<GroupLocalMedia> media = m_localMedia) {
        co_await awaitLogged(media->setMuted(muted), u"mute"_s);
    }
}

QCoro::Task<> GroupCallController::toggleSpeaker() {
    m_speakerOn = !m_speakerOn;
    notify();
    if (const std::shared_ptr<GroupLocalMedia> media = m_localMedia) {
        co_await awaitLogged(media->setSpeakerphone(m_speakerOn), u"speaker"_s);
    }
}

QCoro::Task<> GroupCallController::switchCamera() {
    // With the camera off, m_frontCamera stays as it is too, so the flag keeps matching the
    // device.
    if (!m_cameraOn) {
        co_return;
    }
    m_frontCamera = !m_frontCamera;
    notify();
    if (const std::shared_ptr<GroupLocalMedia> media = m_localMedia) {
        co_await awaitLogged(media->switchCamera(), u"camera switch"_s);
    }
}

QCoro::Task<> GroupCallController::toggleCamera() {
    m_cameraOn = !m_cameraOn;
    const bool turnedOn = m_cameraOn;
    notify();
    applyLocalState();
    const std::shared_ptr<GroupLocalMedia> media = m_localMedia;
    if (!media) {
        co_return;
    }
    if (const auto failure = (co_await attemptThrough(m_lifetime, media->setCamera(turnedOn))).failure) {
        logFailure(u"group call: camera"_s, failure);
        // Undoes only a failed switch-on that still counts: the user may have turned the camera
        // off again, or the call may have new media, while setCamera() was running.
        if (turnedOn && m_cameraOn && m_localMedia == media) {
            m_cameraOn = false;
            notify();
            applyLocalState();
        }
    }
}

// Hiding is possible only in a running call, and end() makes the screen visible again so that the
// ended view can be seen.
void GroupCallController::hideScreen() {
    if (m_phase == GroupCallPhase::inCall && !m_screenHidden) {
        m_screenHidden = true;
        notify();
    }
}

void GroupCallController::showScreen() {
    if (m_screenHidden) {
        m_screenHidden = false;
        notify();
    }
}

// m_held belongs to no particular call: it may change with no media open, and openLocalMedia()
// then applies it to the next ones.
void GroupCallController::setHeldByOtherCall(bool held) {
    if (held == m_held) {
        return;
    }
    m_held = held;
    applyLocalState();
    if (const std::shared_ptr<GroupLocalMedia> media = m_localMedia) {
        detach(awaitLogged(media->setHeld(held, m_muted, m_cameraOn), u"hold"_s), u"group call: hold"_s);
    }
    notify();
}

// The live list and the system UI.

void GroupCallController::applyLiveList(const QList<GroupCallResponse>& calls) {
    // Covers ring_stop frames that never arrived: a listed call that no longer rings for this user
    // is dismissed in the system UI, or ended quietly if it is the current ring. Calls absent from
    // the list are not touched here.
    for (const GroupCallResponse& response : calls) {
        if (response.me && response.me->state == GroupMemberState::ringing) {
            continue;
        }
        if (!m_call || m_call->id != response.groupCall.id) {
            systemUi(m_c.systemUi->dismissIncoming(response.groupCall.id));
        } else if (m_phase == GroupCallPhase::incoming) {
            end(true, std::nullopt, std::nullopt);
        }
    }
    leaveStaleSession(calls);
}

// Leaves a session that an earlier run stored but did not leave. The check happens once per
// controller, with the first list applied.
void GroupCallController::leaveStaleSession(const QList<GroupCallResponse>& calls) {
    if (std::exchange(m_staleSessionChecked, true)) {
        return;
    }
    const std::optional<StoredGroupCallSession> stored = m_c.sessionStore->read();
    if (!stored) {
        return;
    }
    for (const GroupCallResponse& response : calls) {
        // isJoinedSession() has to be tested before sessionId is dereferenced.
        if (response.groupCall.id != stored->callId || !response.me || !response.me->isJoinedSession() ||
            *response.me->sessionId != stored->sessionId) {
            continue;
        }
        // The stored session is the one running now, so it is neither left nor cleared.
        if (m_call && m_call->id == stored->callId && m_me && m_me->sessionId == stored->sessionId) {
            return;
        }
        leaveInBackground(stored->callId, stored->sessionId);
    }
    detach(m_c.sessionStore->clear(), u"group call: session"_s);
}

void GroupCallController::onSystemUiEvent(const SystemCallUiEvent& event) {
    if (m_disposed || !event.group) {
        return;
    }
    const bool current = m_call && m_call->id == event.callId;
    switch (event.kind) {
    case SystemCallUiEventKind::answered:
        // Goes through openGroupCall() rather than accept(), because the system UI can report an
        // answer before the controller knows the call.
        detach(openGroupCall(event.callId, OpenOptions{std::nullopt, true, true, false}), u"group call: open"_s);
        break;
    case SystemCallUiEventKind::declined:
        if (current) {
            detach(decline(), u"group call: decline"_s);
        } else {
            declineInBackground(event.callId);
        }
        break;
    case SystemCallUiEventKind::ended:
        if (current) {
            detach(leave(), u"group call: leave"_s);
        }
        break;
    case SystemCallUiEventKind::shown:
        detach(openGroupCall(event.callId, OpenOptions{std::nullopt, true, false, false}), u"group call: open"_s);
        break;
    case SystemCallUiEventKind::muted:
        // An event that merely repeats the present state, such as an echo of toggleMute(), is
        // dropped.
        if (current && isLive() && event.muted != m_muted) {
            detach(setMuted(event.muted), u"group call: mute"_s);
        }
        break;
    case SystemCallUiEventKind::ringCheck:
        if (current && m_phase == GroupCallPhase::incoming) {
            detach(checkRing(m_generation), u"group call: ring check"_s);
        }
        break;
    }
}

void GroupCallController::dispose() {
    if (m_disposed) {
        return;
    }
    // Nobody hears of the leaving: a controller that goes tells its listeners nothing more.
    m_disposed = true;
    // Done before the lifetime is cut, and before the timers are dropped, because end() inside
    // leave() starts m_resetTimer.
    if (isLive()) {
        detach(leave(), u"group call: leave"_s);
    }
    m_resetTimer.reset();
    m_ringTimer.reset();
    m_resyncTimer.reset();
    m_levelTimer.reset();
    // Releases coroutines that wait through m_lifetime, so they do not go on with a controller
    // that is being destroyed.
    m_lifetime.cut();
    for (const auto& connection : std::exchange(m_subscriptions, {})) {
        QObject::disconnect(connection);
    }
}

} // namespace ravolin
