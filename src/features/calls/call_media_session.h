#pragma once

#include "core/async/lifetime.h"
#include "features/calls/call_enums.h"
#include "features/calls/ice_config.h"
#include "platform/webrtc.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <memory>

namespace ravolin {

// The peer-connection configuration of a call's ICE servers.
RtcConfiguration rtcConfigurationOf(const IceConfig& config);

// The media of one one-to-one call: the local stream, the two video renderers and the
// peer connection, and the rules of its negotiation that do not depend on the call:
// remote candidates wait for the remote description, and closing runs every step.
// Signals are emitted on the UI thread until the session is closed.
class CallMediaSession final : public QObject {
    Q_OBJECT
public:
    CallMediaSession(std::shared_ptr<WebRtcStack> stack, std::shared_ptr<RtcMediaStream> localStream, bool video,
                     std::unique_ptr<RtcVideoRenderer> localRenderer, std::unique_ptr<RtcVideoRenderer> remoteRenderer);
    ~CallMediaSession() override;

    QCoro::Task<> initRenderers();
    // Fails with StateError "closed" when the session was closed meanwhile.
    QCoro::Task<> connect(IceConfig config);
    // These fail with StateError "not connected" without a peer connection.
    QCoro::Task<QJsonObject> createOffer(bool iceRestart = false);
    QCoro::Task<QJsonObject> acceptOffer(QJsonObject offer);
    QCoro::Task<> applyAnswer(QJsonObject answer);
    QCoro::Task<> addRemoteCandidate(QJsonObject candidate);
    QCoro::Task<> setConfiguration(IceConfig config);
    QCoro::Task<> setMuted(bool muted);
    QCoro::Task<> setCameraEnabled(bool enabled);
    QCoro::Task<> switchCamera();
    QCoro::Task<> setSpeakerphone(bool enable);
    // Runs once; never fails: a failing step is logged and the next one runs.
    QCoro::Task<> close();

    bool isVideo() const { return m_video; }
    bool isClosed() const { return m_closed; }
    bool hasPeerConnection() const { return m_peerConnection != nullptr; }
    RtcPeerConnection* peerConnection() const { return m_peerConnection.get(); }
    const std::shared_ptr<RtcMediaStream>& localStream() const { return m_localStream; }
    RtcVideoRenderer& localRenderer() const { return *m_localRenderer; }
    RtcVideoRenderer& remoteRenderer() const { return *m_remoteRenderer; }
    int pendingRemoteCandidates() const { return int(m_pendingCandidates.size()); }

signals:
    // {"candidate", "sdpMid", "sdpMLineIndex"}
    void localCandidate(const QJsonObject& candidate);
    void linkChanged(ravolin::CallLink link);

private:
    void watch(RtcPeerConnection& connection);
    QCoro::Task<> flushCandidates();
    RtcPeerConnection& connected() const;

    std::shared_ptr<WebRtcStack> m_stack;
    std::shared_ptr<RtcMediaStream> m_localStream;
    bool m_video;
    std::unique_ptr<RtcVideoRenderer> m_localRenderer;
    std::unique_ptr<RtcVideoRenderer> m_remoteRenderer;
    std::shared_ptr<RtcPeerConnection> m_peerConnection;
    QList<RtcIceCandidate> m_pendingCandidates;
    bool m_remoteDescriptionSet = false;
    bool m_closed = false;
    bool m_renderersReady = false;
    Lifetime m_lifetime;
};

} // namespace ravolin
