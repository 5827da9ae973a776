#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/calls/call_enums.h"
#include "features/calls/call_kit/system_call_ui.h"
#include "features/calls/call_peer.h"
#include "features/calls/call_peer_lookup.h"
#include "features/calls/call_timings.h"
#include "features/calls/direct_call.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace ravolin {

class CallMediaOpener;
class CallMediaSession;
class CallSignalChannel;
class CallsApi;

// The one voice or video call between two users that this device takes part in at a
// time: placing, ringing, answering, declining, the connected call with its toggles,
// reconnection with ICE restarts, and a short ended phase. Every asynchronous step
// remembers the generation it started in and drops its result once that changed.
// UI thread only; changed() tells of every change.
class CallController final : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        qint64 myUserId = 0;
        std::shared_ptr<CallsApi> api;
        std::shared_ptr<CallSignalChannel> channel;
        std::shared_ptr<CallMediaOpener> mediaOpener;
        CallPeerLookup peerLookup;
        std::shared_ptr<SystemCallUi> systemUi;
        std::shared_ptr<TimerFactory> timers;
        std::shared_ptr<Clock> clock;
    };

    // Between ICE restart attempts, and after a disconnect before the first.
    static constexpr std::chrono::milliseconds kRestartPeriod{5'000};
    // From the moment a connection is expected (or lost) until it must be up.
    static constexpr std::chrono::milliseconds kConnectTimeout{60'000};

    explicit CallController(Collaborators collaborators);
    ~CallController() override;

    CallPhase phase() const { return m_phase; }
    const std::optional<DirectCall>& call() const { return m_call; }
    CallKind kind() const { return m_kind; }
    const std::optional<CallPeer>& peer() const { return m_peer; }
    const std::shared_ptr<CallMediaSession>& media() const { return m_media; }
    bool muted() const { return m_muted; }
    bool speakerOn() const { return m_speakerOn; }
    bool cameraOn() const { return m_cameraOn; }
    bool frontCamera() const { return m_frontCamera; }
    const std::optional<QDateTime>& connectedAt() const { return m_connectedAt; }
    const std::optional<CallEndReason>& endReason() const { return m_endReason; }
    const std::optional<CallProblem>& problem() const { return m_problem; }
    // Written by the call overlay; chooses the length of the ended phase.
    bool accessibleNavigation() const { return m_accessibleNavigation; }
    void setAccessibleNavigation(bool on) { m_accessibleNavigation = on; }
    // Neither idle nor ended.
    bool isLive() const;

    QCoro::Task<> startCall(CallKind kind, CallPeer peer, qint64 roomId);
    QCoro::Task<> answer();
    QCoro::Task<> decline();
    QCoro::Task<> hangUp();
    QCoro::Task<> toggleMute();
    QCoro::Task<> toggleSpeaker();
    QCoro::Task<> toggleCamera();
    QCoro::Task<> switchCamera();
    struct OpenOptions {
        std::optional<CallPeer> peer;
        bool accept = false;
        bool decline = false;
        bool fromSystemUi = false;
    };
    QCoro::Task<> openCall(QString callId, OpenOptions options);
    bool cancelRinging(const QString& callId);
    // Hangs up a live call, then ignores everything; the destructor runs it too.
    void dispose();

    // The one-to-one call record of a frame's "call"; none (logged) when it does not read.
    static std::optional<DirectCall> callOfFrame(const QJsonObject& frame);

signals:
    void changed();

private:
    bool stale(int generation) const { return generation != m_generation; }
    bool isCaller() const;
    int begin(CallPhase phase, CallKind kind, std::optional<CallPeer> peer);
    void end(std::optional<CallProblem> problem, std::optional<CallEndReason> reason);
    void notify();
    void keepSocket();
    void onRing(const DirectCall& call, std::optional<CallPeer> peer, bool system = true);
    void armRingCheck(std::chrono::milliseconds delay);
    QCoro::Task<> checkRinging(int generation);
    QCoro::Task<> refresh(int generation);
    void applyServerCall(const DirectCall& call);
    void onAnswered(const DirectCall& call);
    QCoro::Task<bool> waitOnline(int generation);
    QCoro::Task<std::shared_ptr<CallMediaSession>> openMedia(int generation, CallKind kind, std::optional<QString> declineCallId);
    QCoro::Task<> connectPeer(int generation, std::shared_ptr<CallMediaSession> session, std::optional<IceConfig> ice);
    void onLinkChanged(int generation, CallLink link);
    void armConnectTimeout();
    void hangupInBackground(const QString& callId);
    void declineInBackground(const QString& callId);
    void systemUi(QCoro::Task<> operation);
    QCoro::Task<> takeOver(bool fromSystemUi, bool accept, bool decline);
    void onCallFrame(const QJsonObject& frame);
    // Keeps a frame about my placed call that comes before the call's record.
    bool keptForTheCallRecord(const DirectCall& call, const QJsonObject& frame);
    void onOnlineChanged(bool online);
    void onSystemUiEvent(const SystemCallUiEvent& event);
    void applySpeaker();
    QCoro::Task<> awaitLogged(QCoro::Task<> step, QString label);

    // Negotiation.
    bool sendSignal(const QString& signal, const QJsonObject& payload);
    QCoro::Task<> sendOffer(int generation);
    void appendSignal(const QJsonObject& frame);
    QCoro::Task<> chainStep(SharedFuture<void> previous, int generation, QJsonObject frame);
    QCoro::Task<> applySignal(int generation, QJsonObject frame);
    void scheduleRestart(std::chrono::milliseconds delay, int generation);
    QCoro::Task<> restartIce(int generation);
    QCoro::Task<bool> refreshForRestart(int generation, std::shared_ptr<CallMediaSession> session);

    Collaborators m_c;
    CallPhase m_phase = CallPhase::idle;
    std::optional<DirectCall> m_call;
    CallKind m_kind = CallKind::voice;
    std::optional<CallPeer> m_peer;
    std::shared_ptr<CallMediaSession> m_media;
    bool m_muted = false;
    bool m_speakerOn = false;
    bool m_cameraOn = false;
    bool m_frontCamera = true;
    std::optional<QDateTime> m_connectedAt;
    std::optional<CallEndReason> m_endReason;
    std::optional<CallProblem> m_problem;
    bool m_accessibleNavigation = false;

    int m_generation = 0;
    QDateTime m_phaseStartedAt;
    bool m_mediaReady = false;
    bool m_offerPending = false;
    bool m_restartInFlight = false;
    bool m_restartOverdue = false;
    bool m_socketHeld = false;
    bool m_knownToSystemUi = false;
    bool m_disposed = false;
    QList<QJsonObject> m_bufferedSignals;
    // "call.answered" and "call.ended" frames of my placed call that came before its
    // record; applied once the record is known.
    QList<QJsonObject> m_framesBeforeCall;
    SharedFuture<void> m_signalChain;
    QList<QMetaObject::Connection> m_callSubscriptions;
    QList<QMetaObject::Connection> m_lifetimeSubscriptions;
    std::unique_ptr<Timer> m_endedViewTimer;
    std::unique_ptr<Timer> m_connectTimer;
    std::unique_ptr<Timer> m_restartTimer;
    std::unique_ptr<Timer> m_ringTimer;
    Lifetime m_lifetime;
};

} // namespace ravolin
