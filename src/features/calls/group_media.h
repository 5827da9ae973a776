#pragma once

#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "core/state/provider.h"
#include "features/calls/call_enums.h"
#include "features/calls/ice_config.h"
#include "platform/webrtc.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace ravolin {

class GroupPeerMedia;

// Opens the microphone and cameras of group calls on the platform's WebRTC stack, each
// within the 30 s limit of every call's devices.
class LocalMediaOpener {
public:
    LocalMediaOpener(std::shared_ptr<WebRtcStack> stack, std::shared_ptr<TimerFactory> timers)
        : m_stack(std::move(stack)), m_timers(std::move(timers)) {}
    virtual ~LocalMediaOpener() = default;

    // Fails with MediaPermissionDenied, TimedOut (a stream that comes later is released),
    // or the platform's error.
    virtual QCoro::Task<std::shared_ptr<RtcMediaStream>> open(RtcMediaConstraints constraints);

    const std::shared_ptr<WebRtcStack>& stack() const { return m_stack; }

private:
    std::shared_ptr<WebRtcStack> m_stack;
    std::shared_ptr<TimerFactory> m_timers;
};

std::shared_ptr<LocalMediaOpener> createLocalMediaOpener(Ref& ref);

inline const Provider<std::shared_ptr<LocalMediaOpener>> localMediaOpenerProvider{createLocalMediaOpener,
                                                                                  "localMediaOpenerProvider"};

// My microphone and camera in a group call, opened once and sent on every link: the
// stream opened at the start (with the camera for a video call), the preview, and, in a
// voice call, the camera stream opened when the camera is turned on. Held, it sends
// nothing and plays nothing of the group, and lets the camera go for another call.
class GroupLocalMedia final : public QObject {
    Q_OBJECT
public:
    // The capture of group calls.
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kFrameRate = 15;

    // The renderer shows the stream of a video call. Fails as the opener does; a renderer
    // that does not start closes what was opened and fails with its error.
    static QCoro::Task<std::shared_ptr<GroupLocalMedia>> open(std::shared_ptr<LocalMediaOpener> opener, bool video);
    ~GroupLocalMedia() override;

    bool isVideoCall() const { return m_video; }
    bool isClosed() const { return m_closed; }
    bool frontCamera() const { return m_frontCamera; }
    RtcVideoRenderer& renderer() const { return *m_renderer; }
    const std::shared_ptr<RtcMediaStream>& stream() const { return m_stream; }
    const QList<GroupPeerMedia*>& peers() const { return m_peers; }

    QCoro::Task<> setMuted(bool muted);
    // A video call's camera sends black while off; a voice call's camera opens and closes.
    QCoro::Task<> setCamera(bool on);
    QCoro::Task<> switchCamera();
    QCoro::Task<> setSpeakerphone(bool enable);
    // While held nothing of mine reaches the group and nothing of the group is played,
    // and the camera is let go; released, my own choices of microphone and camera
    // return.
    QCoro::Task<> setHeld(bool held, bool muted, bool cameraOn);
    bool isHeld() const { return m_held; }
    // The camera's track that the links send: the stream's in a video call, the camera
    // stream's in a voice call; none while there is no camera.
    std::shared_ptr<RtcMediaTrack> currentVideoTrack() const;
    // The loudness of my microphone (0..1) as the first open link measures it; none
    // without one.
    QCoro::Task<std::optional<double>> ownLevel();
    // Runs once; closes every link made on it. Never fails: a failing step is logged.
    QCoro::Task<> close();

private:
    friend class GroupPeerMedia;

    GroupLocalMedia(std::shared_ptr<LocalMediaOpener> opener, std::shared_ptr<RtcMediaStream> stream, bool video,
                    std::unique_ptr<RtcVideoRenderer> renderer);

    QCoro::Task<> startCamera();
    QCoro::Task<> stopCamera();
    QCoro::Task<> sendVideo(std::shared_ptr<RtcMediaTrack> track);
    void applyMuted(bool muted);

    std::shared_ptr<LocalMediaOpener> m_opener;
    std::shared_ptr<RtcMediaStream> m_stream;
    bool m_video;
    std::unique_ptr<RtcVideoRenderer> m_renderer;
    bool m_rendererReady = false;
    // The camera opened apart from the stream: in a voice call, or after a hold let the
    // video call's camera go.
    std::shared_ptr<RtcMediaStream> m_cameraStream;
    bool m_cameraWanted = false;
    // A video call's own camera was let go by a hold.
    bool m_streamCameraReleased = false;
    bool m_frontCamera = true;
    bool m_held = false;
    QList<GroupPeerMedia*> m_peers;
    bool m_closed = false;
    Lifetime m_lifetime;
};

// One link's connection in a group call: it sends my media, shows what the other side
// sends, and measures what it hears. A voice call negotiates a two-way video section
// too, so that a camera turned on later is sent without a new offer.
class GroupPeerMedia final : public QObject {
    Q_OBJECT
public:
    // Fails with StateError "closed" when local is closed (also meanwhile), or with the
    // platform's error.
    static QCoro::Task<std::shared_ptr<GroupPeerMedia>> open(std::shared_ptr<GroupLocalMedia> local, IceConfig ice);
    ~GroupPeerMedia() override;

    QCoro::Task<QJsonObject> makeOffer(bool restart);
    QCoro::Task<QJsonObject> answer(QJsonObject offer);
    QCoro::Task<> applyAnswer(QJsonObject answer);
    // Kept until the remote description is set, then added in arrival order.
    QCoro::Task<> addRemoteCandidate(QJsonObject candidate);
    QCoro::Task<> setConfiguration(IceConfig ice);
    // The video senders' cap in bits per second, applied now and again whenever the link
    // connects or a camera is put on it.
    QCoro::Task<> setBitrate(int bitsPerSecond);
    // The loudness (0..1) of what the other side sends; none before any.
    QCoro::Task<std::optional<double>> remoteLevel();
    // Whether the other side's audio is played.
    void setPlayback(bool play);
    // Runs once. Never fails: a failing step is logged.
    QCoro::Task<> close();

    bool isClosed() const { return m_closed; }
    RtcVideoRenderer& renderer() const { return *m_renderer; }
    RtcPeerConnection* peerConnection() const { return m_connection.get(); }
    std::optional<int> bitrate() const { return m_bitrate; }

signals:
    // {"candidate", "sdpMid", "sdpMLineIndex"}
    void localCandidate(const QJsonObject& candidate);
    void linkChanged(ravolin::CallLink link);

private:
    friend class GroupLocalMedia;

    GroupPeerMedia(std::shared_ptr<GroupLocalMedia> local, std::unique_ptr<RtcVideoRenderer> renderer);

    void attach(RtcPeerConnection& connection);
    QCoro::Task<> flushCandidates();
    QCoro::Task<> applyBitrate();
    // A voice call's video sender: on the transceiver given, which sends the camera while
    // there is one.
    QCoro::Task<> takeVoiceVideoSender(std::shared_ptr<RtcRtpTransceiver> transceiver);
    QCoro::Task<> putVideoTrack(std::shared_ptr<RtcMediaTrack> track);
    QCoro::Task<std::optional<double>> levelOf(bool remote);

    std::shared_ptr<GroupLocalMedia> m_local;
    std::unique_ptr<RtcVideoRenderer> m_renderer;
    std::shared_ptr<RtcPeerConnection> m_connection;
    QList<RtcIceCandidate> m_pendingCandidates;
    bool m_remoteDescriptionSet = false;
    QList<std::shared_ptr<RtcRtpSender>> m_videoSenders;
    std::shared_ptr<RtcRtpSender> m_voiceVideoSender;
    QList<std::shared_ptr<RtcMediaTrack>> m_remoteAudio;
    bool m_playback = true;
    std::optional<int> m_bitrate;
    bool m_closed = false;
    Lifetime m_lifetime;
};

// The loudest audio level among W3C statistics reports, clamped to 0..1: a remote one
// from "inbound-rtp" (or a "track" with "remoteSource" true), my own from
// "media-source" (or a "track" with "remoteSource" false), of "kind" or "mediaType"
// audio; a text level is read as a number, an unreadable one skipped. None when no
// report qualifies.
std::optional<double> audioLevelOf(const QList<QJsonObject>& reports, bool remote);

} // namespace ravolin
