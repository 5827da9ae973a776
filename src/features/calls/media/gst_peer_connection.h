#pragma once

#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/calls/media/call_media_settings.h"
#include "features/calls/media/sdp_ice.h"
#include "platform/webrtc.h"

#include <gst/gst.h>

#include <QStringList>
#include <memory>
#include <optional>

namespace ravolin {

class GstRemoteStream;

// A peer connection on webrtcbin, in its own pipeline with the local tracks it takes
// and the playback of what the remote side sends. GStreamer's threads reach it only
// through postToUi.
//
// ICE restarts are built on webrtcbin's ICE agent (libnice), which webrtcbin 1.22 does
// not restart itself: see src/features/calls/README.md.
class GstPeerConnection final : public RtcPeerConnection {
    Q_OBJECT
public:
    GstPeerConnection(const CallMediaSettings& settings, const RtcConfiguration& configuration);
    ~GstPeerConnection() override;

    QCoro::Task<> addTrack(std::shared_ptr<RtcMediaTrack> track, std::shared_ptr<RtcMediaStream> stream) override;
    QCoro::Task<RtcSessionDescription> createOffer(bool iceRestart) override;
    QCoro::Task<RtcSessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(RtcSessionDescription description) override;
    QCoro::Task<> setRemoteDescription(RtcSessionDescription description) override;
    QCoro::Task<> addIceCandidate(RtcIceCandidate candidate) override;
    QCoro::Task<> setConfiguration(RtcConfiguration configuration) override;
    QCoro::Task<> close() override;
    QCoro::Task<> dispose() override;

    GstElement* pipeline() const { return m_pipeline; }

signals:
    // The loudness of the played remote audio, in dB below full scale, ten times a second.
    void receivedAudioLevel(double rmsDb);

private:
    struct Callbacks;

    void applyConfiguration(const RtcConfiguration& configuration);
    void ensurePlaying();
    QCoro::Task<RtcSessionDescription> createDescription(const char* signal, const char* field);
    QCoro::Task<> setDescription(const char* signal, RtcSessionDescription description);
    void restartIceAgent();
    QStringList midsOf(const QString& sdp) const;

    // From GStreamer's threads.
    static void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data);
    static void onIceConnectionState(GstElement* webrtc, GParamSpec*, gpointer data);
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    static GstPadProbeReturn onInbound(GstPad* pad, GstPadProbeInfo* info, gpointer data);

    // On the UI thread.
    void deliverCandidate(int mline, const QString& candidate);
    // frames: the appsink of a video track's decoded frames; null for audio.
    void deliverRemoteTrack(const QString& kind, GstElement* frames);
    void deliverIceState(RtcIceConnectionState state);
    void watchInbound();
    void checkInbound();

    CallMediaSettings m_settings;
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    QString m_echoProbeName;
    std::shared_ptr<Callbacks> m_callbacks;
    bool m_playing = false;
    bool m_closed = false;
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
