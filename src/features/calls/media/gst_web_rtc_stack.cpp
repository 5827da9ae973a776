#include "features/calls/media/gst_web_rtc_stack.h"

#include "core/async/worker_pool.h"
#include "features/calls/media/gst_call_pipeline.h"
#include "features/calls/media/gst_camera.h"
#include "features/calls/media/gst_device_opening.h"
#include "features/calls/media/gst_frame_feed.h"
#include "features/calls/media/gst_local_stream.h"
#include "features/calls/media/gst_peer_connection.h"
#include "features/calls/media/gst_rtp_sender.h"
#include "features/calls/media/gst_video_renderer.h"

#include <gst/gst.h>

#include <algorithm>
#include <variant>

namespace ravolin {

namespace {

// The microphone's chain: one channel at 48 kHz through the echo canceller, noise
// suppression and gain control, the level of what it captures, the valve that mutes,
// and the encoder: every connection sends the same Opus packets, so the microphone is
// encoded once, in its own thread, however many connections send it.
QString audioTrackDescription(const QString& source, const RtcAudioConstraints& audio, const QString& levelName) {
    return QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 "
                          "! webrtcdsp name=dsp echo-cancel=%2 noise-suppression=%3 gain-control=%4 "
                          "! audioconvert ! level name=%5 interval=%6 post-messages=true ! valve name=valve drop=false "
                          "! %7")
        .arg(source, audio.echoCancellation ? QStringLiteral("true") : QStringLiteral("false"),
             audio.noiseSuppression ? QStringLiteral("true") : QStringLiteral("false"),
             audio.autoGainControl ? QStringLiteral("true") : QStringLiteral("false"), levelName)
        .arg(GstCallPipeline::kLevelIntervalNs)
        .arg(opusEncoderDescription());
}

// What follows the camera: its frames at the size and rate asked (never above the most
// asked for), in I420, through the balance that blacks them out; then they leave for the
// connections and, beside that, as they are for the feed, whose queue drops rather than
// hold the camera back.
QString videoChainDescription(const RtcVideoConstraints& video) {
    return QStringLiteral("videoconvert name=convert ! videoscale ! videorate "
                          "! video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1 "
                          "! videobalance name=blackout ! tee name=split "
                          "split. ! queue max-size-buffers=1 leaky=downstream ! videoconvert ! video/x-raw,format=BGRx ! %4")
        .arg(video.idealWidth)
        .arg(video.idealHeight)
        .arg(std::min(video.idealFrameRate, video.maxFrameRate.value_or(video.idealFrameRate)))
        .arg(QLatin1StringView(GstFrameFeed::sinkDescription()));
}

GstElement* audioBin(const QString& description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    g_clear_error(&error);
    if (bin) {
        gst_object_ref_sink(bin);
    }
    return bin;
}

// The camera's chain with the camera in front of it, and a branch of its tee as the
// bin's source pad.
GstElement* videoBin(const QString& chain, const GstCamera& camera) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(chain.toUtf8().constData(), FALSE, &error);
    g_clear_error(&error);
    if (!bin) {
        return nullptr;
    }
    gst_object_ref_sink(bin);
    GstElement* source = camera.createSource();
    if (!source) {
        gst_object_unref(bin);
        return nullptr;
    }
    gst_object_set_name(GST_OBJECT(source), "camera");
    gst_bin_add(GST_BIN(bin), source);
    gst_object_unref(source);
    GstElement* convert = gst_bin_get_by_name(GST_BIN(bin), "convert");
    GstElement* split = gst_bin_get_by_name(GST_BIN(bin), "split");
    GstPad* frames = gst_element_request_pad_simple(split, "src_%u");
    const bool linked = gst_element_link(source, convert) && gst_element_add_pad(bin, gst_ghost_pad_new("src", frames));
    gst_object_unref(frames);
    gst_object_unref(split);
    gst_object_unref(convert);
    if (!linked) {
        gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

// A track's bin, built and its devices opened (READY) on the worker pool: an opening
// device may take its time. Fails with RtcError, named as a W3C error by what refused.
QCoro::Task<GstElement*> openTrackBin(std::function<GstElement*()> build, const char* device) {
    const std::variant<GstElement*, DeviceRefusal> opened =
        co_await runOnWorker([build = std::move(build)]() -> std::variant<GstElement*, DeviceRefusal> {
            GstElement* bin = build();
            if (!bin) {
                return DeviceRefusal::notReadable;
            }
            if (const std::optional<DeviceRefusal> refusal = openDevices(bin)) {
                gst_object_unref(bin);
                return *refusal;
            }
            return bin;
        });
    if (const auto* refusal = std::get_if<DeviceRefusal>(&opened)) {
        const std::string what = *refusal == DeviceRefusal::notAllowed ? "NotAllowedError: the " + std::string(device) + " may not be opened"
                                                                       : "NotReadableError: the " + std::string(device) + " cannot be opened";
        throw RtcError(what);
    }
    co_return std::get<GstElement*>(opened);
}

} // namespace

QCoro::Task<std::shared_ptr<GstCallPipeline>> GstWebRtcStack::callPipeline() {
    if (std::shared_ptr<GstCallPipeline> pipeline = m_pipeline.lock()) {
        co_return pipeline;
    }
    // A failed opening is tried anew by the next call.
    if (!m_opening.isValid() || m_opening.hasError()) {
        m_opening = share(GstCallPipeline::open(m_settings));
    }
    const std::shared_ptr<GstCallPipeline> pipeline = co_await m_lifetime.guard(m_opening);
    m_pipeline = pipeline;
    m_opening = {};
    co_return pipeline;
}

QCoro::Task<std::shared_ptr<RtcMediaStream>> GstWebRtcStack::getUserMedia(RtcMediaConstraints constraints) {
    const CallMediaSettings settings = m_settings;
    const std::shared_ptr<GstCallPipeline> pipeline = co_await callPipeline();
    QList<GstCamera> cameras;
    if (constraints.video) {
        cameras = co_await runOnWorker([settings] { return listCameras(settings); });
        if (cameras.isEmpty()) {
            throw RtcError("NotFoundError: there is no camera");
        }
    }
    // In the order of the pipeline's other device changes: a device another call just
    // let go is free by now.
    std::shared_ptr<GstLocalTrack> audioTrack;
    if (constraints.audio) {
        const QString levelName = pipeline->uniqueName(QStringLiteral("capture"));
        const QString audioDescription = audioTrackDescription(settings.audioSource, *constraints.audio, levelName);
        GstElement* audio = co_await pipeline->devices().run<GstElement*>(
            [audioDescription] { return openTrackBin([audioDescription] { return audioBin(audioDescription); }, "microphone"); });
        audioTrack = std::make_shared<GstLocalTrack>(QStringLiteral("audio"), pipeline, audio, QList<GstCamera>(), levelName);
        gst_object_unref(audio);
    }
    std::shared_ptr<GstLocalTrack> videoTrack;
    if (constraints.video) {
        const QString chain = videoChainDescription(*constraints.video);
        GstElement* video = co_await pipeline->devices().run<GstElement*>([chain, camera = cameras.first()] {
            return openTrackBin([chain, camera] { return videoBin(chain, camera); }, "camera");
        });
        videoTrack = std::make_shared<GstLocalTrack>(QStringLiteral("video"), pipeline, video, cameras);
        gst_object_unref(video);
    }
    co_return std::make_shared<GstLocalStream>(audioTrack, videoTrack);
}

QCoro::Task<std::shared_ptr<RtcPeerConnection>> GstWebRtcStack::createPeerConnection(RtcConfiguration configuration) {
    const CallMediaSettings settings = m_settings;
    auto connection = std::make_shared<GstPeerConnection>(settings, co_await callPipeline(), configuration);
    co_await connection->start();
    co_return connection;
}

std::unique_ptr<RtcVideoRenderer> GstWebRtcStack::createRenderer() {
    return std::make_unique<GstVideoRenderer>();
}

} // namespace ravolin
