/*
 * Runs one direct call at a time as a state machine, from idle through ringing, connecting and
 * active to ended and back. User actions, socket frames, system UI events, timers and media link
 * changes all act on the same fields. As coroutines are suspended between steps, begin() and end()
 * raise m_generation, and code that has waited checks stale(g) before it goes on. A live call
 * finishes through end(), which lets go of the media, the socket and the system UI. Incoming
 * signals are applied one after another along a chain of futures.
 */
#include "features/calls/call_controller.h"

#include "core/async/cancelled.h"
#include "core/async/detach.h"
#include "core/async/until.h"
#include "core/net/api_error.h"
#include "core/util/log.h"
#include "features/calls/call_steps.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_media_session.h"
#include "features/calls/call_signal_channel.h"
#include "features/calls/calls_api.h"

namespace ravolin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Where the log lines of this controller come from.
const QString kArea = QStringLiteral("call: ");

// The server's code is tried before the status and the status before the kind, so a 429 with the
// code CALLS_UNAVAILABLE gives unavailable, not tooMany. A failure of another type, or one that no
// case matches, gives failed.
CallProblem callProblemOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        const QString code = error.code().value_or(QString());
        if (code == "CALLS_UNAVAILABLE"_L1) {
            return CallProblem::unavailable;
        }
        if (error.status() == 429) {
            return CallProblem::tooMany;
        }
        if (code == "BLOCKED"_L1 || code == "USER_GONE"_L1 || code == "NOT_A_MEMBER"_L1 || code == "INVALID_CALL"_L1) {
            return CallProblem::refused;
        }
        if (error.kind() == ApiErrorKind::network) {
            return CallProblem::network;
        }
    } catch (...) {
    }
    return CallProblem::failed;
}

} // namespace

CallController::CallController(Collaborators collaborators) : m_c(std::move(collaborators)) {
    // The chain starts from a completed future, so the first signal has something to wait for and
    // need not wait.
    Completer<void> idle;
    idle.complete();
    m_signalChain = idle.future();
    m_lifetimeSubscriptions << QObject::connect(m_c.channel.get(), &CallSignalChannel::callFrame, this,
                                                [this](const QJsonObject& frame) { onCallFrame(frame); });
    m_lifetimeSubscriptions << QObject::connect(m_c.channel.get(), &CallSignalChannel::onlineChanged, this,
                                                [this](bool online) { onOnlineChanged(online); });
    m_lifetimeSubscriptions << QObject::connect(m_c.systemUi.get(), &SystemCallUi::callEvent, this,
                                                [this](const SystemCallUiEvent& event) { onSystemUiEvent(event); });
}

CallController::~CallController() {
    dispose();
}

// An ended call is not live although its view is still up, so a new call may begin during that
// view.
bool CallController::isLive() const {
    return m_phase != CallPhase::idle && m_phase != CallPhase::ended;
}

// The server's record decides once there is one. Before that only the outgoing phase can tell, as
// a placed call has no record until the server answers.
bool CallController::isCaller() const {
    if (m_call) {
        return m_call->callerId == m_c.myUserId;
    }
    return m_phase == CallPhase::outgoing;
}

void CallController::notify() {
    if (!m_disposed) {
        emit changed();
    }
}

// A malformed record is logged and treated like a missing one, so it does not throw into the frame
// handler.
std::optional<DirectCall> CallController::callOfFrame(const QJsonObject& frame) {
    const QJsonValue call = frame.value("call"_L1);
    if (!call.isObject()) {
        return std::nullopt;
    }
    try {
        return DirectCall::fromJson(call.toObject());
    } catch (...) {
        logFailure(u"call: bad frame"_s, std::current_exception());
        return std::nullopt;
    }
}

// Clears what the last call left behind and opens a new generation, whose number the caller keeps
// for its stale(g) checks. Holding the socket and opening media are left to the caller, since a
// call that merely rings may need neither.
int CallController::begin(CallPhase phase, CallKind kind, std::optional<CallPeer> peer) {
    m_connectTimer.reset();
    m_restartTimer.reset();
    m_ringTimer.reset();
    // A call may begin while the last one's ended view is up. Left running, this timer could cut
    // short the ended view of the new call.
    m_endedViewTimer.reset();
    ++m_generation;
    m_phase = phase;
    m_phaseStartedAt = m_c.clock->now();
    m_kind = kind;
    m_peer = std::move(peer);
    m_call.reset();
    m_mediaReady = m_offerPending = m_restartInFlight = m_restartOverdue = m_knownToSystemUi = m_muted = false;
    // A video call starts with loudspeaker and camera on, an audio call with both off.
    m_speakerOn = m_cameraOn = kind == CallKind::video;
    m_frontCamera = true;
    m_connectedAt.reset();
    m_endReason.reset();
    m_problem.reset();
    m_bufferedSignals.clear();
    m_framesBeforeCall.clear();
    notify();
    return m_generation;
}

// Ends the call on this side only; callers tell the server themselves, with a hangup or a decline.
// When two paths race to end a call, the second stops at the first check, so the first problem and
// reason stand.
void CallController::end(std::optional<CallProblem> problem, std::optional<CallEndReason> reason) {
    if (!isLive()) {
        return;
    }
    const std::optional<DirectCall> call = m_call;
    const std::shared_ptr<CallMediaSession> session = std::move(m_media);
    // Raised before the call is taken apart, so that a coroutine still waiting on it finds itself
    // stale when it resumes.
    ++m_generation;
    m_connectTimer.reset();
    m_restartTimer.reset();
    m_ringTimer.reset();
    // Cut before the session closes, so that link changes during closing do not reach
    // onLinkChanged().
    for (const auto& connection : std::exchange(m_callSubscriptions, {})) {
        QObject::disconnect(connection);
    }
    m_media.reset();
    m_mediaReady = m_offerPending = false;
    m_bufferedSignals.clear();
    m_framesBeforeCall.clear();
    if (session) {
        // The task holds the session until it is closed.
        detach([](std::shared_ptr<CallMediaSession> closing) -> QCoro::Task<> { co_await closing->close(); }(session),
               u"call: close"_s);
    }
    if (call) {
        systemUi(m_c.systemUi->endCall(call->id));
    }
    if (m_socketHeld) {
        m_c.channel->holdSocket(false);
        m_socketHeld = false;
    }
    m_phase = CallPhase::ended;
    m_endReason = reason;
    m_problem = problem;
    notify();
    // The call, the peer and the reason stay set for the ended view and are dropped only when it
    // closes.
    m_endedViewTimer = m_c.timers->start(m_accessibleNavigation ? kEndedViewAccessible : kEndedView, [this] {
        if (m_phase != CallPhase::ended) {
            return;
        }
        m_phase = CallPhase::idle;
        m_call.reset();
        m_peer.reset();
        m_endReason.reset();
        m_problem.reset();
        m_connectedAt.reset();
        notify();
    });
}

// Several steps of one call ask for the socket. The flag turns them into a single hold, which
// end() matches with a single release.
void CallController::keepSocket() {
    if (!m_socketHeld) {
        m_socketHeld = true;
        m_c.channel->holdSocket(true);
    }
}

void CallController::systemUi(QCoro::Task<> operation) {
    detach(std::move(operation), u"call: system ui"_s);
}

void CallController::hangupInBackground(const QString& callId) {
    requestInBackground(m_c.api->hangup(callId), kArea);
}

void CallController::declineInBackground(const QString& callId) {
    requestInBackground(m_c.api->decline(callId), kArea);
}

// For steps whose failure must not end the call, such as switching the speaker: the failure is
// logged and the caller goes on.
QCoro::Task<> CallController::awaitLogged(QCoro::Task<> step, QString label) {
    if (const auto failure = (co_await attemptThrough(m_lifetime, std::move(step))).failure) {
        logFailure(u"call: "_s + label, failure);
    }
}

// Media is opened before the server is asked, so nobody is rung by a caller whose microphone then
// turns out to be denied. The server's record comes with the response, and only then can the peers
// be connected.
QCoro::Task<> CallController::startCall(CallKind kind, CallPeer peer, qint64 roomId) {
    if (isLive() || m_disposed) {
        co_return;
    }
    const int g = begin(CallPhase::outgoing, kind, peer);
    keepSocket();
    const std::shared_ptr<CallMediaSession> session = co_await openMedia(g, kind, std::nullopt);
    // openMedia() has dealt with the failure already, so there is nothing left to end here.
    if (!session) {
        co_return;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->startCall(roomId, kind));
    if (failure) {
        if (stale(g)) {
            co_return;
        }
        logApiFailure(kArea, failure);
        if (isApiCode(failure, {"BUSY"})) {
            end(CallProblem::busy, CallEndReason::busy);
        } else {
            end(callProblemOf(failure), std::nullopt);
        }
        co_return;
    }
    // The call was ended while the request was under way. hangUp() had no id to send then, so the
    // call the server has just made is hung up here.
    if (stale(g)) {
        hangupInBackground(response->call.id);
        co_return;
    }
    m_call = response->call;
    // The record has to be set before this loop, or keptForTheCallRecord() would store the frames
    // again. The list is emptied first because a replayed "call.ended" runs end(), which clears
    // it.
    for (const QJsonObject& frame : std::exchange(m_framesBeforeCall, {})) {
        onCallFrame(frame);
    }
    // One of the replayed frames may have ended the call.
    if (stale(g)) {
        co_return;
    }
    co_await connectPeer(g, session, response->ice);
    if (!stale(g)) {
        m_knownToSystemUi = true;
        systemUi(m_c.systemUi->reportCallStarted(*m_call, peer));
        // If the call was answered in the meantime, the check stops by itself, as checkRinging()
        // goes on only in the two ringing phases.
        armRingCheck(kFirstRingCheck);
        notify();
    }
}

// A ring during a live call is dropped. Without a known peer the call shows one made from the
// caller's id. system is false when the ring came from the system UI, which then need not be told
// of it.
void CallController::onRing(const DirectCall& call, std::optional<CallPeer> peer, bool system) {
    if (isLive() || m_disposed) {
        return;
    }
    begin(CallPhase::incoming, call.kind, peer ? peer : std::optional<CallPeer>(CallPeer::ofUserId(call.callerId)));
    m_call = call;
    // Where the app shows incoming calls itself, the system UI hears of the call only once
    // answer() reports it.
    if (system && !m_c.systemUi->appShowsIncomingCalls()) {
        m_knownToSystemUi = true;
        keepSocket();
        systemUi(m_c.systemUi->showIncomingCall(CallIncomingInfo{
            call, peer ? peer->displayName : std::nullopt, peer ? peer->avatarUrl : std::nullopt}));
    }
    armRingCheck(kFirstRingCheck);
    notify();
}

void CallController::armRingCheck(std::chrono::milliseconds delay) {
    const int g = m_generation;
    m_ringTimer = m_c.timers->start(delay, [this, g] {
        m_ringTimer.reset();
        detach(checkRinging(g), u"call: ring check"_s);
    });
}

// Backs up the socket's frames by asking the server, and measures the ringing time only if the
// call still rings after that. A failed fetch does not stop the checks, so the time limit holds
// without a network too. When it is reached, the caller also hangs up on the server, while the
// callee ends only its own side.
QCoro::Task<> CallController::checkRinging(int g) {
    co_await refresh(g);
    if (stale(g) || (m_phase != CallPhase::outgoing && m_phase != CallPhase::incoming)) {
        co_return;
    }
    if (m_phaseStartedAt.msecsTo(m_c.clock->now()) >= kMissedAfter.count()) {
        // Both are taken before end(), which sets the phase to ended.
        const CallPhase was = m_phase;
        const std::optional<DirectCall> call = m_call;
        end(std::nullopt, CallEndReason::missed);
        if (was == CallPhase::outgoing && call) {
            hangupInBackground(call->id);
        }
    } else {
        armRingCheck(kRingCheckPeriod);
    }
}

// Brings in an answer or an end that the socket did not deliver. On failure the call is left as it
// is.
QCoro::Task<> CallController::refresh(int g) {
    if (stale(g) || !m_call) {
        co_return;
    }
    const auto [fetched, failure] = co_await attemptThrough(m_lifetime, m_c.api->fetchCall(m_call->id));
    if (failure) {
        logApiFailure(kArea, failure);
        co_return;
    }
    if (stale(g)) {
        co_return;
    }
    if (fetched->call.state == CallState::ended) {
        m_call = fetched->call;
        end(std::nullopt, fetched->call.endReason);
    } else {
        applyServerCall(fetched->call);
    }
}

// An active record of my own call means that the callee has answered. For a call still ringing
// here it means that it was answered elsewhere, so the ringing stops without a problem or a
// reason. Once answered here, the phase is no longer incoming and nothing happens.
void CallController::applyServerCall(const DirectCall& call) {
    if (call.state != CallState::active || !m_call || call.id != m_call->id) {
        return;
    }
    if (call.callerId == m_c.myUserId) {
        onAnswered(call);
    } else if (m_phase == CallPhase::incoming) {
        m_call = call;
        end(std::nullopt, std::nullopt);
    }
}

// The same answer can arrive twice, in a frame and through refresh(). Only the first finds the
// phase outgoing, so the first offer is made once.
void CallController::onAnswered(const DirectCall& call) {
    m_call = call;
    if (m_phase != CallPhase::outgoing) {
        return;
    }
    m_phase = CallPhase::connecting;
    armConnectTimeout();
    notify();
    // An offer needs a connected session. If the answer comes sooner, connectPeer() sends the
    // offer when the session is ready.
    if (m_mediaReady) {
        detach(sendOffer(m_generation), u"call: offer failed"_s);
    } else {
        m_offerPending = true;
    }
}

// The phase changes before the first wait, so a second tap finds no incoming call and returns.
// Media and socket must both be ready before the server hears of the answer, as the caller then
// starts to negotiate.
QCoro::Task<> CallController::answer() {
    if (m_phase != CallPhase::incoming || !m_call) {
        co_return;
    }
    const int g = m_generation;
    const DirectCall call = *m_call;
    m_phase = CallPhase::connecting;
    keepSocket();
    notify();
    const std::shared_ptr<CallMediaSession> session = co_await openMedia(g, call.kind, call.id);
    if (!session) {
        co_return;
    }
    // The caller's offer comes over the socket, so answering without one could miss it. False can
    // also mean that the call is stale; only a current one is declined and ended.
    if (!co_await waitOnline(g)) {
        if (!stale(g)) {
            declineInBackground(call.id);
            end(CallProblem::network, std::nullopt);
        }
        co_return;
    }
    const auto [response, failure] = co_await attemptThrough(m_lifetime, m_c.api->answer(call.id));
    if (failure) {
        if (stale(g)) {
            co_return;
        }
        logApiFailure(kArea, failure);
        // With these two codes the call closes with no problem shown and no hangup sent. After
        // other failures the server may still hold the call, so it is hung up.
        if (isApiCode(failure, {"CALL_STATE", "CALL_NOT_FOUND"})) {
            end(std::nullopt, std::nullopt);
        } else {
            hangupInBackground(call.id);
            end(callProblemOf(failure), std::nullopt);
        }
        co_return;
    }
    if (stale(g)) {
        // Answered after the user let the call go: the other side must not wait for us.
        hangupInBackground(call.id);
        co_return;
    }
    m_call = response->call;
    co_await connectPeer(g, session, response->ice);
    if (!stale(g)) {
        armConnectTimeout();
        // A call that the system UI showed or passed on is known there already and is not reported
        // a second time.
        if (!m_knownToSystemUi) {
            m_knownToSystemUi = true;
            systemUi(m_c.systemUi->reportCallStarted(*m_call, m_peer.value_or(CallPeer::ofUserId(m_call->callerId))));
        }
    }
}

// Waits at most kCallSocketWait for the channel. False covers both a timeout and a call that went
// stale, so the caller has to check stale(g) to tell them apart.
QCoro::Task<bool> CallController::waitOnline(int g) {
    if (m_c.channel->isOnline()) {
        co_return true;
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

// Returns null when there is no session to go on with; a call that was still current has then been
// ended here. declineCallId is given for an incoming call, which is declined on the server and
// ends with the reason declined; a placed call ends without a reason.
QCoro::Task<std::shared_ptr<CallMediaSession>> CallController::openMedia(int g, CallKind kind,
                                                                          std::optional<QString> declineCallId) {
    const auto [opened, failure] = co_await attemptThrough(m_lifetime, m_c.mediaOpener->open(kind == CallKind::video));
    if (failure) {
        // A denied permission is shown as a problem of its own and is not logged; other failures
        // are logged and shown as media.
        bool denied = false;
        try {
            std::rethrow_exception(failure);
        } catch (const MediaPermissionDenied&) {
            denied = true;
        } catch (...) {
            logFailure(u"call: media not opened"_s, failure);
        }
        if (!stale(g)) {
            if (declineCallId) {
                declineInBackground(*declineCallId);
            }
            end(denied ? CallProblem::permission : CallProblem::media,
                declineCallId ? std::optional<CallEndReason>(CallEndReason::declined) : std::nullopt);
        }
        co_return std::shared_ptr<CallMediaSession>();
    }
    const std::shared_ptr<CallMediaSession> session = *opened;
    // end() had no session to close when the call ended during the opening, so the late one is
    // closed here.
    if (stale(g)) {
        detach([](std::shared_ptr<CallMediaSession> closing) -> QCoro::Task<> { co_await closing->close(); }(session),
               u"call: close"_s);
        co_return std::shared_ptr<CallMediaSession>();
    }
    m_media = session;
    co_await awaitLogged(session->setSpeakerphone(m_speakerOn), u"speaker"_s);
    // The user may have muted or turned the camera off before the session existed, when the
    // toggles could change only the flags. These choices are carried over now: a video call whose
    // camera was turned off meanwhile gets setCameraEnabled(false).
    if (m_muted) {
        co_await awaitLogged(session->setMuted(true), u"mute"_s);
    }
    if (kind == CallKind::video && !m_cameraOn) {
        co_await awaitLogged(session->setCameraEnabled(false), u"camera"_s);
    }
    co_return session;
}

// Subscribes to the session first, so that candidates and link changes during connect() are not
// missed. Once connected, it releases what had to wait: the buffered signals, then a pending
// offer.
QCoro::Task<> CallController::connectPeer(int g, std::shared_ptr<CallMediaSession> session, std::optional<IceConfig> ice) {
    if (!ice) {
        // end() emits changed(), and a listener could begin another call, so the record to hang up
        // is copied beforehand.
        const std::optional<DirectCall> call = m_call;
        end(CallProblem::unavailable, std::nullopt);
        if (call) {
            hangupInBackground(call->id);
        }
        co_return;
    }
    keepSocket();
    m_callSubscriptions << QObject::connect(session.get(), &CallMediaSession::localCandidate, this,
                                            [this, g](const QJsonObject& candidate) {
                                                // sendSignal() uses the id of the current call, so a
                                                // late candidate of an old session would otherwise
                                                // go out under the wrong call.
                                                if (!stale(g)) {
                                                    sendSignal(u"ice"_s, candidate);
                                                }
                                            });
    m_callSubscriptions << QObject::connect(session.get(), &CallMediaSession::linkChanged, this,
                                            [this, g](CallLink link) { onLinkChanged(g, link); });
    if (const auto failure = (co_await attemptThrough(m_lifetime, session->connect(*ice))).failure) {
        logFailure(u"call: not connected"_s, failure);
        if (!stale(g)) {
            const std::optional<DirectCall> call = m_call;
            end(CallProblem::failed, std::nullopt);
            if (call) {
                hangupInBackground(call->id);
            }
        }
        co_return;
    }
    if (stale(g)) {
        co_return;
    }
    // From here on onCallFrame() passes signals straight to the chain. Nothing is awaited before
    // the buffer is drained, so the older signals still go first.
    m_mediaReady = true;
    if (session == m_media) {
        applySpeaker();
    }
    for (const QJsonObject& frame : std::exchange(m_bufferedSignals, {})) {
        appendSignal(frame);
    }
    if (m_offerPending) {
        m_offerPending = false;
        detach(sendOffer(g), u"call: offer failed"_s);
    }
}

// A running call turns to reconnecting, while one that has not connected yet stays connecting.
// Both get a time limit. Only the caller restarts, so the two sides do not make offers at once: a
// failed link is restarted without delay, a disconnected one after kRestartPeriod, which leaves it
// time to recover.
void CallController::onLinkChanged(int g, CallLink link) {
    if (stale(g)) {
        return;
    }
    if (link == CallLink::disconnected || link == CallLink::failed) {
        if (m_phase == CallPhase::active) {
            m_phase = CallPhase::reconnecting;
            notify();
        }
        if (m_phase == CallPhase::connecting || m_phase == CallPhase::reconnecting) {
            armConnectTimeout();
            if (isCaller()) {
                scheduleRestart(link == CallLink::failed ? 0ms : kRestartPeriod, g);
            }
        }
    } else if (link == CallLink::connected) {
        m_connectTimer.reset();
        m_restartTimer.reset();
        if (m_phase == CallPhase::connecting || m_phase == CallPhase::reconnecting) {
            m_phase = CallPhase::active;
        }
        // Done at the first connection only, so the call's duration keeps counting from there
        // after a reconnect.
        if (!m_connectedAt && m_call) {
            systemUi(m_c.systemUi->reportConnected(m_call->id));
            m_connectedAt = m_c.clock->now();
        }
        applySpeaker();
        notify();
    }
}

// A running limit is not extended: with trouble now and again two seconds later, the time counts
// from the first. Only a connected link or the end of the call clears it.
void CallController::armConnectTimeout() {
    if (m_connectTimer) {
        return;
    }
    const int g = m_generation;
    m_connectTimer = m_c.timers->start(kConnectTimeout, [this, g] {
        if (stale(g)) {
            return;
        }
        const std::optional<DirectCall> call = m_call;
        end(CallProblem::failed, CallEndReason::failed);
        if (call) {
            hangupInBackground(call->id);
        }
    });
}

// The call closes here at once and the server is told in the background, so a slow network does
// not hold up the screen.
QCoro::Task<> CallController::decline() {
    if (m_phase != CallPhase::incoming || !m_call) {
        co_return;
    }
    const QString callId = m_call->id;
    end(std::nullopt, CallEndReason::declined);
    declineInBackground(callId);
}

QCoro::Task<> CallController::hangUp() {
    if (!isLive()) {
        co_return;
    }
    // The reason depends on the phase, so it is chosen before end() changes that.
    const CallEndReason reason = m_phase == CallPhase::outgoing   ? CallEndReason::cancelled
                                 : m_phase == CallPhase::incoming ? CallEndReason::declined
                                                                  : CallEndReason::hangup;
    const std::optional<DirectCall> call = m_call;
    end(std::nullopt, reason);
    // A placed call may have no record yet and so no id to send. startCall() then hangs it up when
    // the response arrives.
    if (call) {
        hangupInBackground(call->id);
    }
}

// Tells whether callId is the live call here. One that is already past ringing also gives true but
// is left running.
bool CallController::cancelRinging(const QString& callId) {
    if (!m_call || m_call->id != callId || !isLive()) {
        return false;
    }
    if (m_phase == CallPhase::incoming) {
        end(std::nullopt, std::nullopt);
    }
    return true;
}

// Marking the call as known keeps answer() from reporting it to the system UI again. If both
// accept and decline are set, accept wins.
QCoro::Task<> CallController::takeOver(bool fromSystemUi, bool accept, bool decline) {
    if (fromSystemUi) {
        m_knownToSystemUi = true;
    }
    if (m_knownToSystemUi) {
        keepSocket();
    }
    if (accept) {
        co_await answer();
    } else if (decline) {
        co_await this->decline();
    }
}

// Opens a call by its id, fetching it unless it is ringing here already. While another call with a
// record is live, the request is dropped and the system UI, if it asked, is told to end its entry.
QCoro::Task<> CallController::openCall(QString callId, OpenOptions options) {
    if (isLive() && m_call && m_call->id != callId) {
        if (options.fromSystemUi) {
            systemUi(m_c.systemUi->endCall(callId));
        }
        co_return;
    }
    auto isCurrentIncoming = [&] { return m_call && m_call->id == callId && m_phase == CallPhase::incoming; };
    if (isCurrentIncoming()) {
        co_await takeOver(options.fromSystemUi, options.accept, options.decline);
        co_return;
    }
    const auto [fetched, failure] = co_await attemptThrough(m_lifetime, m_c.api->fetchCall(callId));
    if (failure) {
        logApiFailure(kArea, failure);
        if (options.fromSystemUi) {
            systemUi(m_c.systemUi->endCall(callId));
        }
        co_return;
    }
    // Checked a second time, as a ring frame may have brought the same call while the record was
    // being fetched.
    if (isCurrentIncoming()) {
        co_await takeOver(options.fromSystemUi, options.accept, options.decline);
    } else if (fetched->call.state == CallState::ringing && fetched->call.calleeId == m_c.myUserId && !isLive()) {
        std::optional<CallPeer> peer = options.peer;
        if (!peer && m_c.peerLookup) {
            peer = m_c.peerLookup(fetched->call.roomId, fetched->call.callerId);
        }
        // The call still has to be shown in the system UI unless the request came from there.
        onRing(fetched->call, peer, !options.fromSystemUi);
        co_await takeOver(options.fromSystemUi, options.accept, options.decline);
    } else if (options.fromSystemUi) {
        systemUi(m_c.systemUi->endCall(callId));
    }
}

// Frames about a call other than the current one are dropped, apart from new rings and those kept
// until the placed call has its record.
void CallController::onCallFrame(const QJsonObject& frame) {
    if (m_disposed) {
        return;
    }
    const QString type = frame.value("type"_L1).toString();
    if (type == "call.ringing"_L1) {
        const auto call = callOfFrame(frame);
        // A repeated ring for the call already held is ignored, so it does not start over.
        if (!call || call->calleeId != m_c.myUserId || call->state != CallState::ringing || (m_call && m_call->id == call->id)) {
            return;
        }
        onRing(*call, m_c.peerLookup ? m_c.peerLookup(call->roomId, call->callerId) : std::nullopt);
    } else if (type == "call.answered"_L1) {
        const auto call = callOfFrame(frame);
        if (call && keptForTheCallRecord(*call, frame)) {
            return;
        }
        if (!call || !m_call || call->id != m_call->id || !isLive()) {
            return;
        }
        // The caller goes on to the offer. On the callee's side a call that still rings was
        // answered elsewhere and closes; one answered here is already connecting and only takes
        // the new record.
        if (call->callerId == m_c.myUserId) {
            onAnswered(*call);
        } else {
            m_call = call;
            if (m_phase == CallPhase::incoming) {
                end(std::nullopt, std::nullopt);
            }
        }
    } else if (type == "call.ended"_L1) {
        const auto call = callOfFrame(frame);
        if (call && keptForTheCallRecord(*call, frame)) {
            return;
        }
        if (!call || !m_call || call->id != m_call->id) {
            return;
        }
        m_call = call;
        end(std::nullopt, call->endReason);
    } else if (type == "call.signal"_L1) {
        if (!m_call || frame.value("callId"_L1).toString() != m_call->id || !isLive() ||
            !frame.value("payload"_L1).isObject()) {
            return;
        }
        // A signal can arrive before the session is connected. It is kept then, and connectPeer()
        // applies it later in the order received.
        if (m_mediaReady) {
            appendSignal(frame);
        } else {
            m_bufferedSignals << frame;
        }
    }
}

// True only between placing a call and getting its record. There is no id to compare yet, so
// frames about any call of mine are kept, and the replay in startCall() sorts them by id.
bool CallController::keptForTheCallRecord(const DirectCall& call, const QJsonObject& frame) {
    // The socket may tell of my placed call before the request that placed it answers.
    if (m_phase != CallPhase::outgoing || m_call || call.callerId != m_c.myUserId) {
        return false;
    }
    m_framesBeforeCall << frame;
    return true;
}

// Frames may have been missed while offline, so the record is fetched again. A restart offer may
// have been lost as well; clearing its flag lets the next one go out without waiting for its
// answer.
void CallController::onOnlineChanged(bool online) {
    if (!online || !isLive()) {
        return;
    }
    m_restartInFlight = false;
    detach(refresh(m_generation), u"call: refresh"_s);
    if (isCaller() && (m_phase == CallPhase::connecting || m_phase == CallPhase::reconnecting)) {
        // scheduleRestart() leaves a running timer alone, so it has to go before a restart without
        // delay can be set.
        m_restartTimer.reset();
        scheduleRestart(0ms, m_generation);
    }
}

void CallController::onSystemUiEvent(const SystemCallUiEvent& event) {
    if (m_disposed || event.group) {
        return;
    }
    const bool matches = m_call && m_call->id == event.callId;
    switch (event.kind) {
    case SystemCallUiEventKind::shown:
        detach(openCall(event.callId, OpenOptions{event.caller, false, false, true}), u"call: open"_s);
        break;
    case SystemCallUiEventKind::ringCheck:
        if (matches && m_phase == CallPhase::incoming) {
            detach(refresh(m_generation), u"call: refresh"_s);
        }
        break;
    case SystemCallUiEventKind::muted:
        // The state is compared first and not sent back, so a mute that toggleMute() passed to the
        // system UI does not bounce between the two.
        if (matches && isLive() && event.muted != m_muted) {
            m_muted = event.muted;
            notify();
            if (m_media) {
                detach(awaitLogged(m_media->setMuted(m_muted), u"mute"_s), u"call: mute"_s);
            }
        }
        break;
    case SystemCallUiEventKind::ended:
        if (matches) {
            detach(hangUp(), u"call: hang-up"_s);
        }
        break;
    case SystemCallUiEventKind::declined:
        if (matches) {
            detach(decline(), u"call: decline"_s);
        } else {
            // The call is not held here, so there is nothing to end and only the server is told.
            declineInBackground(event.callId);
        }
        break;
    case SystemCallUiEventKind::answered:
        detach(openCall(event.callId, OpenOptions{std::nullopt, true, false, true}), u"call: open"_s);
        break;
    }
}

// The flag changes even before there is a session; openMedia() then applies it. The system UI is
// told only of a call it knows.
QCoro::Task<> CallController::toggleMute() {
    m_muted = !m_muted;
    notify();
    if (m_knownToSystemUi && m_call) {
        systemUi(m_c.systemUi->setMuted(m_call->id, m_muted));
    }
    if (m_media) {
        co_await awaitLogged(m_media->setMuted(m_muted), u"mute"_s);
    }
}

QCoro::Task<> CallController::toggleSpeaker() {
    m_speakerOn = !m_speakerOn;
    notify();
    if (m_media) {
        co_await awaitLogged(m_media->setSpeakerphone(m_speakerOn), u"speaker"_s);
    }
}

QCoro::Task<> CallController::toggleCamera() {
    if (m_kind != CallKind::video) {
        co_return;
    }
    m_cameraOn = !m_cameraOn;
    notify();
    if (m_media) {
        co_await awaitLogged(m_media->setCameraEnabled(m_cameraOn), u"camera"_s);
    }
}

QCoro::Task<> CallController::switchCamera() {
    if (m_kind != CallKind::video || !m_cameraOn) {
        co_return;
    }
    m_frontCamera = !m_frontCamera;
    notify();
    if (m_media) {
        co_await awaitLogged(m_media->switchCamera(), u"camera switch"_s);
    }
}

// Repeated when the session is connected and whenever the link comes up. Only "on" is sent again;
// with the speaker off nothing happens.
void CallController::applySpeaker() {
    if (m_speakerOn && m_media) {
        detach(awaitLogged(m_media->setSpeakerphone(true), u"speaker"_s), u"call: speaker"_s);
    }
}

// hangUp() has to run before m_disposed is set, so that its last changed() still goes out. It
// starts the ended view's timer, which is why the timers are dropped after it. Cutting the
// lifetime then stops the coroutines that wait through it.
void CallController::dispose() {
    if (m_disposed) {
        return;
    }
    if (isLive()) {
        detach(hangUp(), u"call: hang-up"_s);
    }
    m_disposed = true;
    m_endedViewTimer.reset();
    m_connectTimer.reset();
    m_restartTimer.reset();
    m_ringTimer.reset();
    m_lifetime.cut();
    for (const auto& connection : std::exchange(m_lifetimeSubscriptions, {}) + std::exchange(m_callSubscriptions, {})) {
        QObject::disconnect(connection);
    }
}

// Negotiation.

bool CallController::sendSignal(const QString& signal, const QJsonObject& payload) {
    // Without a record there is no id to address the signal to. restartIce() counts a restart as
    // sent only if this returns true.
    if (!m_call) {
        return false;
    }
    return m_c.channel->send(QJsonObject{
        {u"type"_s, u"call.signal"_s}, {u"callId"_s, m_call->id}, {u"signal"_s, signal}, {u"payload"_s, payload}});
}

QCoro::Task<> CallController::sendOffer(int g) {
    const std::shared_ptr<CallMediaSession> session = m_media;
    if (!session) {
        co_return;
    }
    const QJsonObject offer = co_await m_lifetime.guard(session->createOffer());
    if (!stale(g)) {
        sendSignal(u"offer"_s, offer);
    }
}

// Every signal waits for the one before it, so a candidate that follows an offer is not added
// while the offer is still being accepted.
void CallController::appendSignal(const QJsonObject& frame) {
    m_signalChain = share(chainStep(m_signalChain, m_generation, frame));
}

QCoro::Task<> CallController::chainStep(SharedFuture<void> previous, int g, QJsonObject frame) {
    co_await m_lifetime.guard(previous);
    // A failed signal is logged here and does not break the chain, so the next one is still
    // applied.
    if (const auto failure = (co_await attemptThrough(m_lifetime, applySignal(g, frame))).failure) {
        logFailure(u"call: signal not applied"_s, failure);
    }
}

// The roles are fixed: the caller sends offers and restarts, the callee answers them. A signal
// meant for the other role is ignored; only "ice" is taken by both.
QCoro::Task<> CallController::applySignal(int g, QJsonObject frame) {
    const std::shared_ptr<CallMediaSession> session = m_media;
    if (stale(g) || !session) {
        co_return;
    }
    const QString signal = frame.value("signal"_L1).toString();
    const QJsonObject payload = frame.value("payload"_L1).toObject();
    const bool caller = isCaller();
    if (signal == "offer"_L1 && !caller) {
        const QJsonObject answer = co_await m_lifetime.guard(session->acceptOffer(payload));
        if (!stale(g)) {
            sendSignal(u"answer"_s, answer);
        }
    } else if (signal == "restart"_L1 && !caller) {
        // The result is not used: if the fetch fails, the callee still answers with the settings
        // it has. An ended call is caught by the check below.
        co_await refreshForRestart(g, session);
        if (stale(g)) {
            co_return;
        }
        const QJsonObject answer = co_await m_lifetime.guard(session->acceptOffer(payload));
        if (!stale(g)) {
            sendSignal(u"answer"_s, answer);
        }
    } else if (signal == "answer"_L1 && caller) {
        m_restartInFlight = false;
        co_await m_lifetime.guard(session->applyAnswer(payload));
        // The checks of a restart start only with its answer: counted from the offer, the
        // next restart could throw them away a moment after they began, again and again
        // while answers are slow.
        if (!stale(g) && m_restartTimer) {
            m_restartTimer.reset();
            scheduleRestart(kRestartPeriod, g);
        }
    } else if (signal == "ice"_L1) {
        co_await m_lifetime.guard(session->addRemoteCandidate(payload));
    }
}

// One restart is planned at a time and the first delay stands. Code that wants another delay
// resets m_restartTimer first.
void CallController::scheduleRestart(std::chrono::milliseconds delay, int g) {
    if (m_restartTimer) {
        return;
    }
    m_restartTimer = m_c.timers->start(delay, [this, g] {
        m_restartTimer.reset();
        detach(restartIce(g), u"call: restart"_s);
    });
}

// Runs once a period while the call is connecting or reconnecting, and plans its own next run.
// Offline it sends nothing and merely tries again later.
QCoro::Task<> CallController::restartIce(int g) {
    const std::shared_ptr<CallMediaSession> session = m_media;
    auto reconnecting = [this] { return m_phase == CallPhase::connecting || m_phase == CallPhase::reconnecting; };
    if (stale(g) || !session || !isCaller() || !reconnecting()) {
        co_return;
    }
    // An unanswered restart gets one extra period. If an offer goes out in run 1 and no answer
    // comes, run 2 only marks it overdue and run 3 makes a new offer.
    if (m_restartInFlight && !m_restartOverdue) {
        m_restartOverdue = true;
    } else if (m_c.channel->isOnline()) {
        if (co_await refreshForRestart(g, session) && !stale(g)) {
            const auto [offer, failure] = co_await attemptThrough(m_lifetime, session->createOffer(true));
            if (failure) {
                logFailure(u"call: restart failed"_s, failure);
            }
            if (offer && !stale(g) && sendSignal(u"restart"_s, *offer)) {
                m_restartInFlight = true;
                m_restartOverdue = false;
            }
        }
    }
    if (!stale(g) && reconnecting()) {
        scheduleRestart(kRestartPeriod, g);
    }
}

// True lets a restart go on, with the server's ICE settings applied if it sent any. A failed
// fetch, an ended call or settings the session does not take give false, and restartIce() then
// makes no offer in this run.
QCoro::Task<bool> CallController::refreshForRestart(int g, std::shared_ptr<CallMediaSession> session) {
    if (!m_call) {
        co_return false;
    }
    const auto [fetched, failure] = co_await attemptThrough(m_lifetime, m_c.api->fetchCall(m_call->id));
    if (failure) {
        logApiFailure(kArea, failure);
        co_return false;
    }
    if (stale(g)) {
        co_return false;
    }
    if (fetched->call.state == CallState::ended) {
        m_call = fetched->call;
        end(std::nullopt, fetched->call.endReason);
        co_return false;
    }
    applyServerCall(fetched->call);
    if (fetched->ice) {
        if (const auto configured = (co_await attemptThrough(m_lifetime, session->setConfiguration(*fetched->ice))).failure) {
            logFailure(u"call: restart failed"_s, configured);
            co_return false;
        }
    }
    co_return true;
}

} // namespace ravolin
