/*
 * Keeps a direct media link to each other participant of a group call and negotiates it through
 * signals passed to the setup's send callback. The participant list decides which links exist and
 * which side offers; it also brings my session id, which outgoing frames carry and incoming ones
 * must match, so it has to be applied before signals can flow. Negotiation steps of a link run one
 * after another on its own chain, while two timers per link drive repeated offers and the final
 * failed phase. Changes of links, phases and speaking are reported through the changed callback
 * until the mesh is closed.
 */
#include "features/calls/group_call_mesh.h"

#include "core/async/detach.h"
#include "core/util/log.h"
#include "features/calls/group_media.h"

#include <QSet>

namespace ravolin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Already complete, so the first step appended to a new link's chain has nothing to wait for.
SharedFuture<void> settledFuture() {
    Completer<void> done;
    done.complete();
    return done.future();
}

QString signalName(const QJsonValue& signal) {
    return signal.isString() ? loggableText(signal.toString()) : u"?"_s;
}

} // namespace

// The camera state is read from m_setup because the parameter has been moved from by then, so
// m_setup must stay declared before m_cameraOn.
GroupCallMesh::GroupCallMesh(Setup setup) : m_setup(std::move(setup)), m_cameraOn(m_setup.video) {}

GroupCallMesh::~GroupCallMesh() = default;

// The comparison is strict: a mesh of exactly kLargeMeshLinks links still gets the small mesh's
// bitrate.
int GroupCallMesh::bitrateFor(int links) {
    return links > kLargeMeshLinks ? kLargeMeshBitrate : kSmallMeshBitrate;
}

void GroupCallMesh::notify() {
    if (!m_closed && m_setup.changed) {
        m_setup.changed();
    }
}

// Brings the links in line with the list: adds new participants, replaces links of older sessions,
// closes links of users no longer listed, then replays signals that came before their link
// existed.
void GroupCallMesh::applyParticipants(const QList<GroupCallParticipant>& participants, qint64 myJoinSeq,
                                      const QString& mySessionId) {
    if (m_closed) {
        return;
    }
    // Set before any link is added or signal replayed, since sendTo stamps it on frames and
    // handleSignal compares it.
    m_mySessionId = mySessionId;
    QSet<qint64> listed;
    for (const GroupCallParticipant& participant : participants) {
        if (participant.userId == m_setup.myUserId) {
            continue;
        }
        // Recorded before the skips below, so a link kept over a stale entry is not closed by the
        // sweep for unlisted users.
        listed.insert(participant.userId);
        const LinkPtr existing = m_links.value(participant.userId);
        if (existing && existing->sessionId == participant.sessionId) {
            continue;
        }
        // A later session of the same user replaces the link; an earlier one is stale.
        if (existing && existing->joinSeq >= participant.joinSeq) {
            continue;
        }
        if (existing) {
            m_links.remove(participant.userId);
            detach(closeLink(existing), u"group call: peer close"_s);
        }
        addLink(participant, participant.joinSeq < myJoinSeq);
    }
    // values() returns a copy, so removing from the map does not disturb the loop.
    for (const LinkPtr& link : m_links.values()) {
        if (!listed.contains(link->userId)) {
            m_links.remove(link->userId);
            detach(closeLink(link), u"group call: peer close"_s);
        }
    }
    // The bitrate depends on the number of links, which may just have changed. Links without media
    // get theirs when ensureMedia opens it.
    for (const LinkPtr& link : m_links) {
        if (link->media) {
            detach(applyBitrate(link), u"group call: bitrate"_s);
        }
    }
    notify();
    // Loops over a copy because entries leave m_pending on the way. Each is removed by its number
    // before it is handled, so it is not replayed a second time.
    const QList<std::pair<int, QJsonObject>> pending = m_pending;
    for (const auto& [number, frame] : pending) {
        const LinkPtr link = m_links.value(frame.value("from"_L1).toInteger());
        if (link && link->sessionId == frame.value("fromSession"_L1).toString()) {
            m_pending.removeIf([number](const auto& entry) { return entry.first == number; });
            handleSignal(frame);
        }
    }
}

// The offering side queues its first offer here; the other side just waits, with the connect timer
// as its limit. The peer's camera state is assumed from the kind of call until its first state
// signal.
void GroupCallMesh::addLink(const GroupCallParticipant& participant, bool iOffer) {
    auto link = std::make_shared<GroupPeerLink>();
    link->userId = participant.userId;
    link->sessionId = participant.sessionId;
    link->joinSeq = participant.joinSeq;
    link->iOffer = iOffer;
    link->phase = iOffer ? PeerPhase::offering : PeerPhase::waitingOffer;
    link->cameraOn = m_setup.video;
    link->m_chain = settledFuture();
    m_links.insert(link->userId, link);
    startConnectTimer(link);
    if (iOffer) {
        append(link, [this, link]() -> QCoro::Task<> {
            try {
                if (co_await ensureMedia(link)) {
                    co_await sendOffer(link, false);
                }
            } catch (const LifetimeEnded&) {
                throw;
            } catch (...) {
                logFailure(u"group call: signal not applied"_s, std::current_exception());
            }
            // Reached also when the offer failed or no media could be opened, so the first attempt
            // is retried after kRestartDelay.
            scheduleRestartCheck(link, kRestartDelay);
        });
    }
}

// The new step waits for the former end of the chain and becomes the end itself, so steps run in
// the order of the calls. An offer followed by two candidates is applied in just that order,
// without holding up other links.
void GroupCallMesh::append(const LinkPtr& link, std::function<QCoro::Task<>()> step) {
    link->m_chain = share(chainStep(link->m_chain, link, std::move(step)));
}

// Holds the step as a parameter while it is awaited: a lambda coroutine reads its captures from
// the lambda object, which must outlive it. An ordinary failure is logged and swallowed so that
// the next step still runs.
QCoro::Task<> GroupCallMesh::chainStep(SharedFuture<void> previous, LinkPtr link, std::function<QCoro::Task<>()> step) {
    co_await m_lifetime.guard(previous);
    // The link may have been closed while this step waited for its turn.
    if (!isOpen(link)) {
        co_return;
    }
    try {
        co_await m_lifetime.guard(step());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"group call: signal not applied"_s, std::current_exception());
    }
}

// Opens the media on first need and returns false without ICE servers or once the link is closed.
// Call it only from a chained step: two overlapping calls would both find no media and open it
// twice.
QCoro::Task<bool> GroupCallMesh::ensureMedia(LinkPtr link) {
    if (link->media) {
        co_return true;
    }
    const std::optional<IceConfig> ice = co_await m_lifetime.guard(m_setup.iceConfig());
    if (!ice || !isOpen(link)) {
        co_return false;
    }
    const std::shared_ptr<GroupPeerMedia> media = co_await m_lifetime.guard(GroupPeerMedia::open(m_setup.localMedia, *ice));
    // closeLink could not see media that was still opening, so it has to be closed here.
    if (!isOpen(link)) {
        detach(media->close(), u"group call: peer close"_s);
        co_return false;
    }
    link->media = media;
    // These handlers hold the link, which holds the media, a cycle that closeLink breaks by
    // disconnecting them.
    link->m_subscriptions << QObject::connect(media.get(), &GroupPeerMedia::localCandidate, this,
                                              [this, link](const QJsonObject& candidate) { sendTo(link, u"ice"_s, candidate); });
    link->m_subscriptions << QObject::connect(media.get(), &GroupPeerMedia::linkChanged, this,
                                              [this, link](CallLink state) { onLinkState(link, state); });
    co_await applyBitrate(link);
    co_return true;
}

QCoro::Task<> GroupCallMesh::applyBitrate(LinkPtr link) {
    const std::shared_ptr<GroupPeerMedia> media = link->media;
    if (!media) {
        co_return;
    }
    try {
        co_await m_lifetime.guard(media->setBitrate(bitrateFor(int(m_links.size()))));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"group call: bitrate"_s, std::current_exception());
    }
}

// The offer counts as outstanding only if it was really sent; otherwise the next restart check
// would wait for an answer that cannot come.
QCoro::Task<> GroupCallMesh::sendOffer(LinkPtr link, bool restart) {
    const std::shared_ptr<GroupPeerMedia> media = link->media;
    if (!media) {
        co_return;
    }
    const QJsonObject offer = co_await m_lifetime.guard(media->makeOffer(restart));
    if (isOpen(link) && sendTo(link, restart ? u"restart"_s : u"offer"_s, offer)) {
        link->m_offerOutstanding = true;
        link->m_waitedOnce = false;
    }
}

// Returns false if the link is closed or the send callback refuses the frame. toSession ties the
// frame to one session, so a later session of the same user ignores it.
bool GroupCallMesh::sendTo(const LinkPtr& link, const QString& signal, const QJsonObject& payload) {
    if (!isOpen(link)) {
        return false;
    }
    return m_setup.send(QJsonObject{{u"type"_s, u"call.group.signal"_s},
                                    {u"callId"_s, m_setup.callId},
                                    {u"fromSession"_s, m_mySessionId},
                                    {u"to"_s, link->userId},
                                    {u"toSession"_s, link->sessionId},
                                    {u"signal"_s, signal},
                                    {u"payload"_s, payload}});
}

void GroupCallMesh::sendState(const LinkPtr& link) {
    sendTo(link, u"state"_s, QJsonObject{{u"muted"_s, m_muted}, {u"cameraOn"_s, m_cameraOn}});
}

void GroupCallMesh::handleSignal(const QJsonObject& frame) {
    if (m_closed) {
        return;
    }
    const QJsonValue from = frame.value("from"_L1);
    const QJsonValue fromSession = frame.value("fromSession"_L1);
    if (frame.value("callId"_L1).toString() != m_setup.callId || !from.isDouble() || !fromSession.isString() ||
        !frame.value("payload"_L1).isObject() || frame.value("toSession"_L1).toString() != m_mySessionId) {
        return;
    }
    const QString signal = frame.value("signal"_L1).toString();
    const QJsonObject payload = frame.value("payload"_L1).toObject();
    const LinkPtr link = m_links.value(from.toInteger());
    if (!link || link->sessionId != fromSession.toString()) {
        // Kept until applyParticipants brings the matching session. When the buffer is full the
        // new frame is dropped, not an older one.
        if (m_pending.size() < kMaxPendingSignals) {
            m_pending << std::pair(++m_signalCounter, frame);
        }
        // An offer from an unknown session suggests that the participant list here is behind, so a
        // fresh one is asked for even if the frame was not kept.
        if (signal == "offer"_L1 || signal == "restart"_L1) {
            m_setup.requestResync();
        }
        return;
    }
    if ((signal == "offer"_L1 || signal == "restart"_L1) && !link->iOffer) {
        const bool restart = signal == "restart"_L1;
        append(link, [this, link, payload, restart] { return handleOffer(link, payload, restart); });
    } else if (signal == "answer"_L1 && link->iOffer) {
        append(link, [this, link, payload] { return handleAnswer(link, payload); });
    } else if (signal == "ice"_L1) {
        // A candidate may come before the offer it belongs to: the media keeps it until then.
        append(link, [this, link, payload]() -> QCoro::Task<> {
            if (co_await ensureMedia(link)) {
                co_await m_lifetime.guard(link->media->addRemoteCandidate(payload));
            }
        });
    } else if (signal == "state"_L1) {
        // Applied at once rather than chained, as it does not touch the media. A missing or
        // non-boolean value counts as false.
        link->muted = payload.value("muted"_L1).toBool(false);
        link->cameraOn = payload.value("cameraOn"_L1).toBool(false);
        notify();
    } else {
        logLine(u"group call: signal "_s + signalName(frame.value("signal"_L1)) + u" not for this side"_s);
    }
}

QCoro::Task<> GroupCallMesh::handleOffer(LinkPtr link, QJsonObject offer, bool restart) {
    // A restart on existing media gets current ICE servers first; without any it goes on with the
    // old ones. New media fetches them in ensureMedia.
    if (restart && link->media) {
        const std::optional<IceConfig> ice = co_await m_lifetime.guard(m_setup.iceConfig());
        if (!isOpen(link)) {
            co_return;
        }
        if (ice && link->media) {
            co_await m_lifetime.guard(link->media->setConfiguration(*ice));
        }
    }
    if (!co_await ensureMedia(link)) {
        co_return;
    }
    const QJsonObject answer = co_await m_lifetime.guard(link->media->answer(offer));
    if (!isOpen(link)) {
        co_return;
    }
    sendTo(link, u"answer"_s, answer);
    // A reconnecting link keeps its phase until the media reports connected. A failed one gets a
    // new connect timer, while one still waiting keeps its running deadline.
    if (link->phase == PeerPhase::waitingOffer || link->phase == PeerPhase::failed) {
        link->phase = PeerPhase::connecting;
        startConnectTimer(link);
        notify();
    }
}

QCoro::Task<> GroupCallMesh::handleAnswer(LinkPtr link, QJsonObject answer) {
    // Cleared before the answer is applied, so if that throws, the next restart check sends a new
    // offer instead of waiting.
    link->m_offerOutstanding = false;
    if (const std::shared_ptr<GroupPeerMedia> media = link->media) {
        co_await m_lifetime.guard(media->applyAnswer(answer));
    }
    if (isOpen(link) && link->phase == PeerPhase::offering) {
        link->m_restartTimer.reset();
        link->phase = PeerPhase::connecting;
        notify();
    }
}

void GroupCallMesh::onLinkState(const LinkPtr& link, CallLink state) {
    if (!isOpen(link)) {
        return;
    }
    if (state == CallLink::connected) {
        link->m_connectTimer.reset();
        link->m_restartTimer.reset();
        link->m_offerOutstanding = false;
        const bool wasConnected = link->phase == PeerPhase::connected;
        link->phase = PeerPhase::connected;
        // setLocalState skips links that are not connected, so the peer learns my current state on
        // each change to connected.
        if (!wasConnected) {
            sendState(link);
        }
        notify();
    } else if ((state == CallLink::disconnected || state == CallLink::failed) && link->phase != PeerPhase::failed) {
        if (link->phase == PeerPhase::connected) {
            link->phase = PeerPhase::reconnecting;
            notify();
        }
        startConnectTimer(link);
        if (link->iOffer) {
            // A failed connection is restarted at once; a disconnected one gets kRestartDelay to
            // recover by itself.
            scheduleRestartCheck(link, state == CallLink::failed ? 0ms : kRestartDelay);
        }
    }
}

// A running timer is left alone, so repeated drops do not push the deadline back. When it fires,
// the link becomes failed and its restart checks stop.
void GroupCallMesh::startConnectTimer(const LinkPtr& link) {
    if (link->m_connectTimer) {
        return;
    }
    link->m_connectTimer = m_setup.timers->start(kConnectTimeout, [this, link] {
        link->m_connectTimer.reset();
        if (isOpen(link) && link->phase != PeerPhase::connected) {
            link->m_restartTimer.reset();
            link->phase = PeerPhase::failed;
            notify();
        }
    });
}

// One check at a time, on the offering side only; a pending one keeps its own delay. The check
// goes through the chain so that it cannot overlap an offer or answer in progress.
void GroupCallMesh::scheduleRestartCheck(const LinkPtr& link, std::chrono::milliseconds delay) {
    if (link->m_restartTimer || !isOpen(link) || !link->iOffer) {
        return;
    }
    link->m_restartTimer = m_setup.timers->start(delay, [this, link] {
        link->m_restartTimer.reset();
        append(link, [this, link] { return restartStep(link); });
    });
}

// An unanswered offer is given two checks: the first sets m_waitedOnce, the second sends a restart
// offer, which clears it again. If no offer is outstanding, the first check sends one. This
// repeats until the link is connected, failed or closed.
QCoro::Task<> GroupCallMesh::restartStep(LinkPtr link) {
    if (link->phase == PeerPhase::connected || link->phase == PeerPhase::failed) {
        co_return;
    }
    if (!link->m_offerOutstanding || link->m_waitedOnce) {
        try {
            if (co_await ensureMedia(link)) {
                const std::optional<IceConfig> ice = co_await m_lifetime.guard(m_setup.iceConfig());
                if (!isOpen(link)) {
                    co_return;
                }
                if (ice && link->media) {
                    co_await m_lifetime.guard(link->media->setConfiguration(*ice));
                }
                co_await sendOffer(link, true);
            }
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(u"group call: signal not applied"_s, std::current_exception());
        }
    } else {
        link->m_waitedOnce = true;
    }
    if (isOpen(link) && link->phase != PeerPhase::connected && link->phase != PeerPhase::failed) {
        scheduleRestartCheck(link, kRestartDelay);
    }
}

void GroupCallMesh::restartStalled() {
    if (m_closed) {
        return;
    }
    for (const LinkPtr& link : m_links) {
        if (!link->iOffer || link->phase == PeerPhase::connected) {
            continue;
        }
        // Makes restartStep send an offer right away instead of waiting for an old answer.
        link->m_offerOutstanding = false;
        if (link->phase == PeerPhase::failed) {
            link->phase = PeerPhase::reconnecting;
            startConnectTimer(link);
            notify();
        }
        // A pending check would otherwise make scheduleRestartCheck return and keep the longer
        // delay.
        link->m_restartTimer.reset();
        scheduleRestartCheck(link, 0ms);
    }
}

void GroupCallMesh::setLocalState(bool cameraOn, bool muted) {
    if (cameraOn == m_cameraOn && muted == m_muted) {
        return;
    }
    m_cameraOn = cameraOn;
    m_muted = muted;
    for (const LinkPtr& link : m_links) {
        if (link->phase == PeerPhase::connected) {
            sendState(link);
        }
    }
}

// Numbers grow with arrival, so this drops the older signals: with 3, 4 and 5 kept, a call with 4
// leaves just 5.
void GroupCallMesh::dropPendingUpTo(int number) {
    m_pending.removeIf([number](const auto& entry) { return entry.first <= number; });
}

// Speaking starts with a level above the threshold and lasts until kSpeakingHold has passed since
// the last loud sample, so short pauses do not make it flicker. No level counts as silence.
// Returns whether the state changed.
bool GroupCallMesh::updateSpeaking(bool& speaking, std::optional<QDateTime>& lastLoud, std::optional<double> level) {
    const QDateTime now = m_setup.clock->now();
    const bool loud = level && *level > kSpeakingThreshold;
    if (loud) {
        lastLoud = now;
    }
    const bool next = loud || (speaking && lastLoud && lastLoud->msecsTo(now) < kSpeakingHold.count());
    const bool changed = next != speaking;
    speaking = next;
    return changed;
}

QCoro::Task<> GroupCallMesh::sampleLevels() {
    if (m_closed) {
        co_return;
    }
    bool changed = false;
    // A copy, because the links may change while a level is awaited.
    const QList<LinkPtr> links = m_links.values();
    for (const LinkPtr& link : links) {
        std::optional<double> level;
        const std::shared_ptr<GroupPeerMedia> media = link->media;
        if (link->phase == PeerPhase::connected && media) {
            try {
                level = co_await m_lifetime.guard(media->remoteLevel());
            } catch (const LifetimeEnded&) {
                throw;
            } catch (...) {
                logFailure(u"group call: level"_s, std::current_exception());
                // A failed reading leaves this link's speaking state as it was, unlike an empty
                // level, which lets it run out.
                continue;
            }
        }
        // The call stands before the "or" so that it still runs once changed is true.
        changed = updateSpeaking(link->speaking, link->m_lastLoud, level) || changed;
    }
    std::optional<double> own;
    if (!m_muted) {
        try {
            own = co_await m_lifetime.guard(m_setup.localMedia->ownLevel());
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(u"group call: own level"_s, std::current_exception());
        }
    }
    changed = updateSpeaking(m_speaking, m_lastLoud, own) || changed;
    if (changed) {
        notify();
    }
}

// Can be called again without effect. Signals are disconnected before the media closes, so its
// last state changes do not reach onLinkState, and no member of the mesh is used after the await.
QCoro::Task<> GroupCallMesh::closeLink(LinkPtr link) {
    if (link->closed) {
        co_return;
    }
    link->closed = true;
    link->m_restartTimer.reset();
    link->m_connectTimer.reset();
    for (const auto& connection : std::exchange(link->m_subscriptions, {})) {
        QObject::disconnect(connection);
    }
    const std::shared_ptr<GroupPeerMedia> media = std::move(link->media);
    if (media) {
        try {
            co_await media->close();
        } catch (...) {
            logFailure(u"group call: peer close"_s, std::current_exception());
        }
    }
}

QCoro::Task<> GroupCallMesh::close() {
    if (m_closed) {
        co_return;
    }
    // Set before the first wait, so notify stays silent and new signals and participant lists are
    // ignored while the links close.
    m_closed = true;
    m_pending.clear();
    QList<SharedFuture<void>> closing;
    for (const LinkPtr& link : std::exchange(m_links, {})) {
        // Starts closing every link before waiting for any, so a slow one does not delay the
        // others.
        closing << share(closeLink(link));
    }
    for (const SharedFuture<void>& link : closing) {
        co_await link;
    }
}

} // namespace ravolin
