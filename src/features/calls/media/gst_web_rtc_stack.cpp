#include "features/calls/media/gst_web_rtc_stack.h"

#include "core/async/worker_pool.h"
#include "features/calls/media/gst_local_stream.h"
#include "features/calls/media/gst_peer_connection.h"
#include "features/media/media/gstreamer_runtime.h"

#include <gst/gst.h>

namespace ravolin {

namespace {

// The microphone's chain: one channel at 48 kHz through the echo canceller, noise
// suppression and gain control, the valve that mutes, Opus at its usual payload type.
// Opus is always named with two channels ("opus/48000/2"), whatever it carries: a
// standard peer rejects the audio of an offer that names it otherwise.
QString audioTrackDescription(const QString& source, const RtcAudioConstraints& audio) {
    return QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 "
                          "! webrtcdsp name=dsp echo-cancel=%2 noise-suppression=%3 gain-control=%4 "
                          "! audioconvert ! valve name=valve drop=false ! opusenc ! rtpopuspay pt=111 "
                          "! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
                          "encoding-params=(string)2\"")
        .arg(source, audio.echoCancellation ? QStringLiteral("true") : QStringLiteral("false"),
             audio.noiseSuppression ? QStringLiteral("true") : QStringLiteral("false"),
             audio.autoGainControl ? QStringLiteral("true") : QStringLiteral("false"));
}

QString videoTrackDescription(const QString& source, const RtcVideoConstraints& video) {
    return QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! video/x-raw,width=%2,height=%3,framerate=%4/1 "
                          "! valve name=valve drop=false ! vp8enc deadline=1 keyframe-max-dist=60 ! rtpvp8pay pt=96 "
                          "! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000\"")
        .arg(source)
        .arg(video.idealWidth)
        .arg(video.idealHeight)
        .arg(video.idealFrameRate);
}

// A track bin from its description, its device opened (READY) on the worker pool: an
// opening device may take its time. Fails with RtcError.
QCoro::Task<std::shared_ptr<GstLocalTrack>> openTrack(QString kind, QString description) {
    GstElement* bin = co_await runOnWorker([description]() -> GstElement* {
        GError* error = nullptr;
        GstElement* parsed = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        g_clear_error(&error);
        if (!parsed) {
            return nullptr;
        }
        gst_object_ref_sink(parsed);
        if (gst_element_set_state(parsed, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(parsed, GST_STATE_NULL);
            gst_object_unref(parsed);
            return nullptr;
        }
        return parsed;
    });
    if (!bin) {
        throw RtcError(kind == QLatin1StringView("audio") ? "NotReadableError: the microphone cannot be opened"
                                                           : "NotReadableError: the camera cannot be opened");
    }
    auto track = std::make_shared<GstLocalTrack>(kind, bin);
    gst_object_unref(bin);
    co_return track;
}

// The desktop shows no video yet; a renderer only keeps what it is given.
class GstVideoRenderer final : public RtcVideoRenderer {
public:
    QCoro::Task<> initialize() override { co_return; }
    void setSource(std::shared_ptr<RtcMediaStream> stream) override { m_source = std::move(stream); }
    QCoro::Task<> dispose() override {
        m_source.reset();
        co_return;
    }

private:
    std::shared_ptr<RtcMediaStream> m_source;
};

} // namespace

QCoro::Task<std::shared_ptr<RtcMediaStream>> GstWebRtcStack::getUserMedia(RtcMediaConstraints constraints) {
    ensureGStreamer();
    if (constraints.video && m_settings.videoSource.isEmpty()) {
        throw RtcError("NotFoundError: there is no camera");
    }
    const auto audio = co_await openTrack(QStringLiteral("audio"), audioTrackDescription(m_settings.audioSource, constraints.audio));
    std::shared_ptr<GstLocalTrack> video;
    if (constraints.video) {
        video = co_await openTrack(QStringLiteral("video"), videoTrackDescription(m_settings.videoSource, *constraints.video));
    }
    co_return std::make_shared<GstLocalStream>(audio, video);
}

QCoro::Task<std::shared_ptr<RtcPeerConnection>> GstWebRtcStack::createPeerConnection(RtcConfiguration configuration) {
    ensureGStreamer();
    co_return std::make_shared<GstPeerConnection>(m_settings, configuration);
}

std::unique_ptr<RtcVideoRenderer> GstWebRtcStack::createRenderer() {
    return std::make_unique<GstVideoRenderer>();
}

} // namespace ravolin
