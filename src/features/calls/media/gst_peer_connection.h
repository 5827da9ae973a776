#pragma once

#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/calls/media/call_media_settings.h"
#include "features/calls/media/gst_call_pipeline.h"
#include "features/calls/media/sdp_ice.h"
#include "platform/webrtc.h"

#include <gst/gst.h>

#include <QStringList>
#include <memory>
#include <optional>

namespace ravolin {

class GstRemoteStream;
class GstRtpSender;
class GstRtpTransceiver;

// A peer connection on webrtcbin, in the stack's call pipeline: each track it sends
// reaches it through a branch of its own, and what it receives is decoded there, its
// audio measured (the W3C "inbound-rtp" audioLevel) and mixed into the pipeline's one
// playback. GStreamer's threads reach it only through postToUi.
//
// ICE restarts are built on webrtcbin's ICE agent (libnice), which webrtcbin 1.22 does
// not restart itself: see src/features/calls/README.md.
class GstPeerConnection final : public RtcPeerConnection {
    Q_OBJECT
public:
    // Its webrtcbin is made here and joins the pipeline through start().
    GstPeerConnection(const CallMediaSettings& settings, std::shared_ptr<GstCallPipeline> pipeline,
                      const RtcConfiguration& configuration);
    ~GstPeerConnection() override;

    // Waits for the pipeline's DTLS certificate, then puts webrtcbin into the pipeline and
    // starts it, on the worker pool; nothing else of the connection may be used before
    // this completes.
    QCoro::Task<> start();

    QCoro::Task<> addTrack(std::shared_ptr<RtcMediaTrack> track, std::shared_ptr<RtcMediaStream> stream) override;
    QCoro::Task<RtcSessionDescription> createOffer(bool iceRestart) override;
    QCoro::Task<RtcSessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(RtcSessionDescription description) override;
    QCoro::Task<> setRemoteDescription(RtcSessionDescription description) override;
    QCoro::Task<> addIceCandidate(RtcIceCandidate candidate) override;
    QCoro::Task<> setConfiguration(RtcConfiguration configuration) override;
    QList<std::shared_ptr<RtcRtpSender>> senders() const override;
    QList<std::shared_ptr<RtcRtpTransceiver>> transceivers() const override;
    QCoro::Task<std::shared_ptr<RtcRtpTransceiver>> addTransceiver(QString kind, RtcRtpTransceiverInit init) override;
    QCoro::Task<QList<QJsonObject>> getStats() override;
    QCoro::Task<> close() override;
    QCoro::Task<> dispose() override;

    GstElement* pipeline() const { return m_pipeline->pipeline(); }
    GstElement* webrtc() const { return m_webrtc; }

signals:
    // The loudness of the audio the pipeline plays, in dB below full scale, ten times a second.
    void receivedAudioLevel(double rmsDb);

private:
    struct Callbacks;

    void applyConfiguration(const RtcConfiguration& configuration);
    std::shared_ptr<GstRtpTransceiver> newTransceiver(const QString& kind, RtcRtpTransceiverDirection direction);
    // Gives transceiver a sink pad of webrtcbin, and its sender the pad.
    void attachPad(GstRtpTransceiver& transceiver, bool namesItsCodec);
    // Matches the media sections of a remote offer to the transceivers that exist, and
    // adds receiving ones for the rest.
    void matchRemoteSections(const QString& sdp);
    QCoro::Task<RtcSessionDescription> createDescription(const char* signal, const char* field);
    QCoro::Task<> setDescription(const char* signal, RtcSessionDescription description);
    void restartIceAgent();
    QStringList midsOf(const QString& sdp) const;

    // From GStreamer's threads.
    static void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data);
    static void onIceConnectionState(GstElement* webrtc, GParamSpec*, gpointer data);
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data);
    static GstPadProbeReturn onInbound(GstPad* pad, GstPadProbeInfo* info, gpointer data);

    // On the UI thread.
    void deliverCandidate(int mline, const QString& candidate);
    // frames: the appsink of a video track's decoded frames, volume the element that
    // mutes an audio one; each null for the other kind.
    void deliverRemoteTrack(const QString& kind, GstElement* frames, GstElement* volume);
    void deliverIceState(RtcIceConnectionState state);
    // Tells the ICE agent that the other side's candidates are all in.
    void endPeerCandidates();
    void watchInbound();
    void checkInbound();

    CallMediaSettings m_settings;
    std::shared_ptr<GstCallPipeline> m_pipeline;
    GstElement* m_webrtc = nullptr;
    std::shared_ptr<Callbacks> m_callbacks;
    bool m_closed = false;
    // Local sections in the order they were made, then the ones only a remote offer brought.
    QList<std::shared_ptr<GstRtpTransceiver>> m_transceivers;
    QList<std::shared_ptr<GstRtpTransceiver>> m_remoteSections;
    // What this connection receives, measured before the mix.
    QString m_levelName;
    std::shared_ptr<MeasuredLevel> m_receivedLevel;
    // The ICE agent's credentials after a restart, ours or the remote side's: they
    // replace webrtcbin's in the next local description.
    std::optional<IceCredentials> m_restartCredentials;
    std::optional<IceCredentials> m_remoteCredentials;
    QStringList m_localMids;
    QStringList m_remoteMids;
    // Every local candidate so far: a restart keeps them, and the other side needs them again.
    QList<RtcIceCandidate> m_localCandidates;
    std::shared_ptr<GstRemoteStream> m_remoteStream;
    // The state webrtcbin reports, and the one told: disconnected while it says connected
    // but nothing has come in for a while.
    RtcIceConnectionState m_iceState = RtcIceConnectionState::newState;
    std::optional<RtcIceConnectionState> m_toldState;
    bool m_watchingInbound = false;
    std::unique_ptr<Timer> m_inboundCheck;
    Lifetime m_lifetime;
};

} // namespace ravolin
