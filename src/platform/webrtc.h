#pragma once

#include "core/util/export.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ravolin {

// The WebRTC stack of the platform, in the shape of the W3C peer-connection API: what
// the calls feature needs of it and nothing more.

struct RtcSessionDescription {
    // "offer" or "answer".
    QString type;
    QString sdp;
};

struct RtcIceCandidate {
    // "candidate:..." as the peer connection gives it.
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

struct RtcIceServer {
    QStringList urls;
    QString username;
    // A secret: never logged.
    QString credential;
};

enum class RtcIceTransportPolicy { all, relay };
enum class RtcBundlePolicy { balanced, maxCompat, maxBundle };

struct RtcConfiguration {
    QList<RtcIceServer> iceServers;
    RtcIceTransportPolicy iceTransportPolicy = RtcIceTransportPolicy::all;
    RtcBundlePolicy bundlePolicy = RtcBundlePolicy::maxBundle;
    // Only "unified-plan" is offered.
    QString sdpSemantics = QStringLiteral("unified-plan");
};

enum class RtcIceConnectionState { newState, checking, connected, completed, disconnected, failed, closed };

struct RtcAudioConstraints {
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
};

struct RtcVideoConstraints {
    // "user": the camera that faces the user; "environment": the one that faces away.
    QString facingMode = QStringLiteral("user");
    int idealWidth = 1280;
    int idealHeight = 720;
    int idealFrameRate = 24;
    // None: as many frames as the camera gives at the ideal rate.
    std::optional<int> maxFrameRate;
};

struct RtcMediaConstraints {
    // None: no microphone.
    std::optional<RtcAudioConstraints> audio = RtcAudioConstraints();
    // None: no video.
    std::optional<RtcVideoConstraints> video;
};

// A failure of the stack. Its message starts with the W3C error name ("NotAllowedError:
// ...", "NotFoundError: ..."), which callers may match on.
class RtcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One local or remote track.
class RtcMediaTrack {
public:
    virtual ~RtcMediaTrack() = default;
    // "audio" or "video".
    virtual QString kind() const = 0;
    // A disabled track sends silence or black, or nothing.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual QCoro::Task<> stop() = 0;
};

// The tracks of get-user-media, or of the remote side.
class RtcMediaStream {
public:
    virtual ~RtcMediaStream() = default;
    virtual QList<std::shared_ptr<RtcMediaTrack>> audioTracks() const = 0;
    virtual QList<std::shared_ptr<RtcMediaTrack>> videoTracks() const = 0;
    // Switches the camera of the stream's first video track; nothing without one.
    virtual QCoro::Task<> switchCamera() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

// Takes a stream's video (nothing for a stream without video) and keeps its latest
// frame for a view to paint. Frames arrive and signals are emitted on the UI thread.
class RAVOLIN_EXPORT RtcVideoRenderer : public QObject {
    Q_OBJECT
public:
    ~RtcVideoRenderer() override = default;
    virtual QCoro::Task<> initialize() = 0;
    // None shows nothing.
    virtual void setSource(std::shared_ptr<RtcMediaStream> stream) = 0;
    virtual QCoro::Task<> dispose() = 0;

    // The latest frame; a null image before the first one and after the source is gone.
    const QImage& frame() const { return m_frame; }
    bool hasFrame() const { return !m_frame.isNull(); }

signals:
    // The first frame since the source was set.
    void firstFrame();
    // A new frame, or none any more.
    void frameChanged();

protected:
    void showFrame(QImage frame);
    void clearFrame();

private:
    QImage m_frame;
};

inline void RtcVideoRenderer::showFrame(QImage frame) {
    const bool first = m_frame.isNull();
    m_frame = std::move(frame);
    emit frameChanged();
    if (first) {
        emit firstFrame();
    }
}

inline void RtcVideoRenderer::clearFrame() {
    if (!m_frame.isNull()) {
        m_frame = QImage();
        emit frameChanged();
    }
}

enum class RtcRtpTransceiverDirection { sendrecv, sendonly, recvonly, inactive };
enum class RtcDegradationPreference { balanced, maintainFramerate, maintainResolution };

// One encoding of what a sender sends.
struct RtcRtpEncodingParameters {
    // Bits per second; none: the sender's own choice.
    std::optional<int> maxBitrate;
    std::optional<double> maxFramerate;
};

struct RtcRtpSendParameters {
    QList<RtcRtpEncodingParameters> encodings;
    RtcDegradationPreference degradationPreference = RtcDegradationPreference::balanced;
};

// What sends one local track (or nothing) to the other side of a connection.
class RtcRtpSender {
public:
    virtual ~RtcRtpSender() = default;
    // "audio" or "video".
    virtual QString kind() const = 0;
    // None while it sends nothing.
    virtual std::shared_ptr<RtcMediaTrack> track() const = 0;
    // Sends track instead (none: nothing) on the negotiated section, with no new offer.
    virtual QCoro::Task<> replaceTrack(std::shared_ptr<RtcMediaTrack> track) = 0;
    virtual void setStreams(QList<std::shared_ptr<RtcMediaStream>> streams) = 0;
    virtual RtcRtpSendParameters parameters() const = 0;
    virtual QCoro::Task<> setParameters(RtcRtpSendParameters parameters) = 0;
};

// One media section of a connection: its sender and what it receives.
class RtcRtpTransceiver {
public:
    virtual ~RtcRtpTransceiver() = default;
    // The kind of its receiver's track: "audio" or "video".
    virtual QString receiverKind() const = 0;
    virtual RtcRtpTransceiverDirection direction() const = 0;
    virtual void setDirection(RtcRtpTransceiverDirection direction) = 0;
    virtual std::shared_ptr<RtcRtpSender> sender() const = 0;
};

struct RtcRtpTransceiverInit {
    RtcRtpTransceiverDirection direction = RtcRtpTransceiverDirection::sendrecv;
    QList<std::shared_ptr<RtcMediaStream>> streams;
};

// One peer connection. Its signals are emitted on the UI thread.
class RAVOLIN_EXPORT RtcPeerConnection : public QObject {
    Q_OBJECT
public:
    ~RtcPeerConnection() override = default;

    virtual QCoro::Task<> addTrack(std::shared_ptr<RtcMediaTrack> track, std::shared_ptr<RtcMediaStream> stream) = 0;
    // With iceRestart the offer carries fresh ICE credentials, and the connection
    // checks its candidate pairs anew once the answer is applied.
    virtual QCoro::Task<RtcSessionDescription> createOffer(bool iceRestart) = 0;
    virtual QCoro::Task<RtcSessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(RtcSessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(RtcSessionDescription description) = 0;
    virtual QCoro::Task<> addIceCandidate(RtcIceCandidate candidate) = 0;
    virtual QCoro::Task<> setConfiguration(RtcConfiguration configuration) = 0;
    // The senders of the tracks added and of the transceivers that send.
    virtual QList<std::shared_ptr<RtcRtpSender>> senders() const = 0;
    // In the order of their media sections; after a remote offer, also the sections it
    // brought that no local track sends on.
    virtual QList<std::shared_ptr<RtcRtpTransceiver>> transceivers() const = 0;
    // A new media section of kind ("audio" or "video"), sending nothing until its
    // sender is given a track.
    virtual QCoro::Task<std::shared_ptr<RtcRtpTransceiver>> addTransceiver(QString kind, RtcRtpTransceiverInit init) = 0;
    // W3C statistics: each report a dictionary with its "type" ("inbound-rtp",
    // "media-source", ...) and members such as "kind" and "audioLevel".
    virtual QCoro::Task<QList<QJsonObject>> getStats() = 0;
    virtual QCoro::Task<> close() = 0;
    virtual QCoro::Task<> dispose() = 0;

signals:
    void iceCandidate(const ravolin::RtcIceCandidate& candidate);
    void iceConnectionStateChanged(ravolin::RtcIceConnectionState state);
    // A remote track arrived, with the streams it belongs to.
    void track(std::shared_ptr<ravolin::RtcMediaTrack> track, QList<std::shared_ptr<ravolin::RtcMediaStream>> streams);
};

class WebRtcStack {
public:
    virtual ~WebRtcStack() = default;

    // Opens the microphone and, when asked, the camera. Fails with RtcError.
    virtual QCoro::Task<std::shared_ptr<RtcMediaStream>> getUserMedia(RtcMediaConstraints constraints) = 0;
    virtual QCoro::Task<std::shared_ptr<RtcPeerConnection>> createPeerConnection(RtcConfiguration configuration) = 0;
    virtual std::unique_ptr<RtcVideoRenderer> createRenderer() = 0;
    // Routes call audio to the loudspeaker or not.
    virtual QCoro::Task<> setSpeakerphone(bool enable) = 0;
};

} // namespace ravolin
