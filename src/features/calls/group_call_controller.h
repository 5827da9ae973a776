#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/calls/call_enums.h"
#include "features/calls/call_kit/system_call_ui.h"
#include "features/calls/call_timings.h"
#include "features/calls/group_call.h"
#include "features/chat/data/chat_room.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class CallSignalChannel;
class GroupCallMesh;
class GroupCallSessionStore;
class GroupCallsApi;
class GroupLocalMedia;
class GroupPeerLink;
class LocalMediaOpener;

// Finds the stored group room of an id.
using GroupRoomLookup = std::function<std::optional<ChatRoom>(qint64 roomId)>;

// The one group call this device takes part in at a time: a ring, joining, the joined
// call with its mesh of links, and a short ended phase after it. Every asynchronous step
// remembers the generation it started in and drops its result once that changed. While
// another call of mine has its own media the group call is held: nothing of mine reaches
// the group and the group is not played. UI thread only; changed() tells of every change.
class GroupCallController final : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        qint64 myUserId = 0;
        std::shared_ptr<GroupCallsApi> api;
        std::shared_ptr<CallSignalChannel> channel;
        std::shared_ptr<LocalMediaOpener> mediaOpener;
        GroupRoomLookup roomLookup;
        std::shared_ptr<SystemCallUi> systemUi;
        // Whether the one-to-one call is live.
        std::function<bool()> directCallBusy;
        std::shared_ptr<GroupCallSessionStore> sessionStore;
        std::shared_ptr<TimerFactory> timers;
        std::shared_ptr<Clock> clock;
    };

    // The least time between the starts of two resyncs.
    static constexpr std::chrono::milliseconds kResyncGap{2'000};
    // ICE servers fetched this recently are used again without asking.
    static constexpr std::chrono::milliseconds kIceReuse{480'000};
    static constexpr std::chrono::milliseconds kLevelPeriod{500};
    // Signals of the call being joined that are kept until it is entered.
    static constexpr int kJoiningBuffer = 200;
    // Calls that ended here whose rings are ignored.
    static constexpr int kEndedIds = 20;
    // Screens that may watch the audio levels at once.
    static constexpr int kMaxLevelWatchers = 99;

    explicit GroupCallController(Collaborators collaborators);
    ~GroupCallController() override;

    GroupCallPhase phase() const { return m_phase; }
    const std::optional<GroupCall>& call() const { return m_call; }
    const std::optional<GroupCallMe>& me() const { return m_me; }
    const std::optional<qint64>& roomId() const { return m_roomId; }
    qint64 myUserId() const { return m_c.myUserId; }
    CallKind kind() const { return m_kind; }
    bool muted() const { return m_muted; }
    bool speakerOn() const { return m_speakerOn; }
    bool cameraOn() const { return m_cameraOn; }
    bool frontCamera() const { return m_frontCamera; }
    bool screenHidden() const { return m_screenHidden; }
    const std::optional<QString>& starterName() const { return m_starterName; }
    const std::optional<QDateTime>& inCallSince() const { return m_inCallSince; }
    const std::optional<GroupCallProblem>& problem() const { return m_problem; }
    const std::optional<CallEndReason>& endReason() const { return m_endReason; }
    bool accessibleNavigation() const { return m_accessibleNavigation; }
    void setAccessibleNavigation(bool on) { m_accessibleNavigation = on; }
    // The mesh's links by user id; empty without a mesh.
    const QMap<qint64, std::shared_ptr<GroupPeerLink>>& links() const;
    // Whether the mesh hears me speak.
    bool iAmSpeaking() const;
    const std::shared_ptr<GroupLocalMedia>& localMedia() const { return m_localMedia; }
    // The stored room of the call, if known.
    std::optional<ChatRoom> room() const;
    bool isHeld() const { return m_held; }
    // Neither idle nor ended, or the one-to-one call is live.
    bool isBusy() const;
    bool isLive() const { return m_phase != GroupCallPhase::idle && m_phase != GroupCallPhase::ended; }

    QCoro::Task<> startGroupCall(qint64 roomId, CallKind kind);
    QCoro::Task<> joinGroupCall(QString callId, CallKind kind);
    struct OpenOptions {
        std::optional<QString> starterName;
        bool fromSystemUi = false;
        bool accept = false;
        bool decline = false;
    };
    QCoro::Task<> openGroupCall(QString callId, OpenOptions options);
    QCoro::Task<> accept();
    QCoro::Task<> decline();
    QCoro::Task<> leave();
    QCoro::Task<> toggleMute();
    QCoro::Task<> setMuted(bool muted);
    QCoro::Task<> toggleSpeaker();
    QCoro::Task<> switchCamera();
    QCoro::Task<> toggleCamera();
    void hideScreen();
    void showScreen();
    void watchLevels(bool on);
    bool cancelRinging(const QString& callId);
    // After each load of the live calls: ends rings that stopped, then leaves a session
    // an earlier run left behind.
    void applyLiveList(const QList<GroupCallResponse>& calls);
    void leaveStaleSession(const QList<GroupCallResponse>& calls);
    // Holds the call while another call of mine has its own media; a release gives back
    // my own choices of microphone and camera.
    void setHeldByOtherCall(bool held);
    // Leaves a live call, then ignores everything; the destructor runs it too.
    void dispose();

signals:
    void changed();

private:
    bool stale(int generation) const { return generation != m_generation; }
    void notify();
    int begin(GroupCallPhase phase, CallKind kind, std::optional<qint64> roomId);
    void end(bool quiet, std::optional<GroupCallProblem> problem, std::optional<CallEndReason> reason);
    void resetToIdle();
    void holdSocket();
    void leaveInBackground(const QString& callId, const QString& sessionId);
    void leaveAbandonedSession(const GroupCallResponse& response);
    void declineInBackground(const QString& callId);
    void systemUi(QCoro::Task<> operation);
    QCoro::Task<> joinLiveCallOfRoom(int generation, qint64 roomId, CallKind kind);
    QCoro::Task<> joinFlow(int generation, QString callId, CallKind kind);
    QCoro::Task<bool> waitOnline(int generation);
    QCoro::Task<std::shared_ptr<GroupLocalMedia>> openLocalMedia(int generation, CallKind kind);
    void enter(int generation, const GroupCallResponse& response);
    void applyCall(const GroupCall& call);
    void onRing(const GroupCall& call, std::optional<QString> starterName, bool system = true);
    using RingCheck = QCoro::Task<> (GroupCallController::*)(int generation);
    // The one timer of ring checks: a ringing call's, or the check of a call I am in
    // that still rings its members.
    void armRingTimer(std::chrono::milliseconds delay, RingCheck check = &GroupCallController::onRingTimer);
    QCoro::Task<> onRingTimer(int generation);
    QCoro::Task<> checkRing(int generation);
    QCoro::Task<> inCallRingCheck(int generation);
    QCoro::Task<> afterOpen(bool fromSystemUi, bool accept, bool decline);
    void onCallFrame(const QJsonObject& frame);
    void onUpdated(const GroupCall& call);
    QCoro::Task<bool> refresh(int generation, bool restart);
    bool applyResponse(const GroupCallResponse& response);
    QCoro::Task<std::optional<IceConfig>> iceConfig();
    QCoro::Task<std::optional<IceConfig>> fetchIce(int generation);
    void requestResync(bool restart = false);
    QCoro::Task<> runResync(int generation);
    void onOnlineChanged(bool online);
    void onMeshChanged(int generation);
    void applySpeaker();
    void armLevelTimer();
    QCoro::Task<> sampleLevels(int generation);
    void onSystemUiEvent(const SystemCallUiEvent& event);
    // What the mesh and the media are told of my own state: nothing while held.
    void applyLocalState();
    QCoro::Task<> awaitLogged(QCoro::Task<> step, QString label);

    Collaborators m_c;
    GroupCallPhase m_phase = GroupCallPhase::idle;
    std::optional<GroupCall> m_call;
    std::optional<GroupCallMe> m_me;
    std::optional<qint64> m_roomId;
    CallKind m_kind = CallKind::voice;
    bool m_muted = false;
    bool m_speakerOn = false;
    bool m_cameraOn = false;
    bool m_frontCamera = true;
    bool m_screenHidden = false;
    std::optional<QString> m_starterName;
    std::optional<QDateTime> m_inCallSince;
    std::optional<GroupCallProblem> m_problem;
    std::optional<CallEndReason> m_endReason;
    bool m_accessibleNavigation = false;
    std::shared_ptr<GroupLocalMedia> m_localMedia;
    std::shared_ptr<GroupCallMesh> m_mesh;

    std::optional<IceConfig> m_ice;
    std::optional<QDateTime> m_iceFetchedAt;
    std::optional<SharedFuture<std::optional<IceConfig>>> m_iceFetch;
    int m_generation = 0;
    bool m_holdingSocket = false;
    bool m_knownToSystemUi = false;
    bool m_acceptedFromRing = false;
    bool m_speakerApplied = false;
    QDateTime m_phaseStartedAt;
    std::optional<QString> m_pendingCallId;
    QHash<QString, QList<QJsonObject>> m_joiningBuffer;
    int m_joiningCount = 0;
    QList<QString> m_endedIds;
    int m_levelWatchers = 0;
    std::unique_ptr<Timer> m_resetTimer;
    std::unique_ptr<Timer> m_ringTimer;
    std::unique_ptr<Timer> m_levelTimer;
    std::unique_ptr<Timer> m_resyncTimer;
    bool m_resyncInFlight = false;
    bool m_resyncWantedAgain = false;
    bool m_restartWanted = false;
    std::optional<QDateTime> m_lastResyncStart;
    bool m_staleSessionChecked = false;
    bool m_held = false;
    bool m_disposed = false;
    QList<QMetaObject::Connection> m_subscriptions;
    Lifetime m_lifetime;
};

} // namespace ravolin
