#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/calls/call_enums.h"
#include "features/calls/group_call.h"
#include "features/calls/ice_config.h"

#include <QDateTime>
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

class GroupLocalMedia;
class GroupPeerMedia;

// The link of a group call to one other participant's session.
class GroupPeerLink {
public:
    qint64 userId = 0;
    QString sessionId;
    qint64 joinSeq = 0;
    // The session that joined later offers.
    bool iOffer = false;
    PeerPhase phase = PeerPhase::waitingOffer;
    // The peer's own state, from its last "state" signal.
    bool muted = false;
    bool cameraOn = false;
    bool speaking = false;
    std::shared_ptr<GroupPeerMedia> media;
    bool closed = false;

private:
    friend class GroupCallMesh;

    std::optional<QDateTime> m_lastLoud;
    // An offer or a restart went out and no answer has come.
    bool m_offerOutstanding = false;
    // The restart step let the outstanding offer wait one period already.
    bool m_waitedOnce = false;
    std::unique_ptr<Timer> m_restartTimer;
    std::unique_ptr<Timer> m_connectTimer;
    // The tail of the link's steps that touch its media, one after another.
    SharedFuture<void> m_chain;
    QList<QMetaObject::Connection> m_subscriptions;
};

// A joined group call's full mesh: one link to every other participant's session. Of
// any two sessions the one that joined later offers; offers, answers, candidates and
// each side's mute and camera state travel as "call.group.signal" frames. Links that do
// not connect are restarted, the video bitrate is capped by the size of the mesh, and
// who is speaking is sampled from the links' audio levels. UI thread only.
class GroupCallMesh final : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString callId;
        qint64 myUserId = 0;
        bool video = false;
        std::shared_ptr<GroupLocalMedia> localMedia;
        // Sends a frame on the chat socket; false when it was not sent.
        std::function<bool(const QJsonObject& frame)> send;
        // The ICE servers for a new or restarted connection; none ends the attempt.
        std::function<QCoro::Task<std::optional<IceConfig>>()> iceConfig;
        // The links or my own speaking changed.
        std::function<void()> changed;
        // The participant list must be fetched again (an offer came from a session that
        // is not in it).
        std::function<void()> requestResync;
        std::shared_ptr<TimerFactory> timers;
        std::shared_ptr<Clock> clock;
    };

    // Between restart checks of a link, and after it disconnects.
    static constexpr std::chrono::milliseconds kRestartDelay{5'000};
    // A link that does not connect within this long has failed.
    static constexpr std::chrono::milliseconds kConnectTimeout{60'000};
    // A level above this is speech.
    static constexpr double kSpeakingThreshold = 0.04;
    // Speaking lasts this long after the last loud sample.
    static constexpr std::chrono::milliseconds kSpeakingHold{800};
    // Signals from sessions not yet in the participant list that are kept.
    static constexpr int kMaxPendingSignals = 100;
    // The video cap of a mesh of more than kLargeMeshLinks links, and of a smaller one.
    static constexpr int kLargeMeshBitrate = 250'000;
    static constexpr int kSmallMeshBitrate = 350'000;
    static constexpr int kLargeMeshLinks = 3;

    explicit GroupCallMesh(Setup setup);
    ~GroupCallMesh() override;

    // The participants of the call, sorted by join order, and my own session.
    void applyParticipants(const QList<GroupCallParticipant>& participants, qint64 myJoinSeq, const QString& mySessionId);
    void handleSignal(const QJsonObject& frame);
    void setLocalState(bool cameraOn, bool muted);
    // Restarts at once every link I offer to that is not connected.
    void restartStalled();
    void dropPendingUpTo(int number);
    int newestPendingNumber() const { return m_signalCounter; }
    QCoro::Task<> sampleLevels();
    // Closes every link, once.
    QCoro::Task<> close();

    const QMap<qint64, std::shared_ptr<GroupPeerLink>>& links() const { return m_links; }
    bool iAmSpeaking() const { return m_speaking; }
    bool isClosed() const { return m_closed; }
    const QString& mySessionId() const { return m_mySessionId; }
    int pendingSignals() const { return int(m_pending.size()); }
    // The video cap for a mesh of this many links.
    static int bitrateFor(int links);

private:
    using LinkPtr = std::shared_ptr<GroupPeerLink>;

    void addLink(const GroupCallParticipant& participant, bool iOffer);
    QCoro::Task<> closeLink(LinkPtr link);
    void append(const LinkPtr& link, std::function<QCoro::Task<>()> step);
    QCoro::Task<> chainStep(SharedFuture<void> previous, LinkPtr link, std::function<QCoro::Task<>()> step);
    bool isOpen(const LinkPtr& link) const { return !m_closed && !link->closed; }
    QCoro::Task<bool> ensureMedia(LinkPtr link);
    QCoro::Task<> sendOffer(LinkPtr link, bool restart);
    QCoro::Task<> handleOffer(LinkPtr link, QJsonObject offer, bool restart);
    QCoro::Task<> handleAnswer(LinkPtr link, QJsonObject answer);
    QCoro::Task<> restartStep(LinkPtr link);
    void onLinkState(const LinkPtr& link, CallLink state);
    void startConnectTimer(const LinkPtr& link);
    void scheduleRestartCheck(const LinkPtr& link, std::chrono::milliseconds delay);
    bool sendTo(const LinkPtr& link, const QString& signal, const QJsonObject& payload);
    void sendState(const LinkPtr& link);
    QCoro::Task<> applyBitrate(LinkPtr link);
    bool updateSpeaking(bool& speaking, std::optional<QDateTime>& lastLoud, std::optional<double> level);
    void notify();

    Setup m_setup;
    QString m_mySessionId;
    bool m_muted = false;
    bool m_cameraOn = false;
    bool m_closed = false;
    bool m_speaking = false;
    std::optional<QDateTime> m_lastLoud;
    QMap<qint64, LinkPtr> m_links;
    QList<std::pair<int, QJsonObject>> m_pending;
    int m_signalCounter = 0;
    Lifetime m_lifetime;
};

} // namespace ravolin
