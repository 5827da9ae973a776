#include "features/calls/media/gst_local_stream.h"

#include "core/async/worker_pool.h"
#include "core/util/log.h"
#include "features/calls/media/gst_device_opening.h"
#include "features/calls/media/gst_frame_feed.h"

namespace ravolin {

namespace {

// The bin's element of a name (a reference the caller drops), or null.
GstElement* childOf(GstElement* bin, const char* name) {
    return gst_bin_get_by_name(GST_BIN(bin), name);
}

// The appsink of a video track's frames, or none for audio.
std::unique_ptr<GstFrameFeed> framesOf(GstElement* bin) {
    GstElement* sink = childOf(bin, "frames");
    if (!sink) {
        return nullptr;
    }
    auto feed = std::make_unique<GstFrameFeed>(sink);
    gst_object_unref(sink);
    return feed;
}

using HeldElement = std::shared_ptr<GstElement>;

HeldElement held(GstElement* element) {
    return HeldElement(GST_ELEMENT(gst_object_ref(element)), [](GstElement* let) { gst_object_unref(let); });
}

// A camera started while the call runs stamps its frames with the call's running time,
// as the one before did, but it opens a new segment from the start, which makes the
// frame rate's converter fill the time since then with copies of the last frame: the
// segment of the one before holds for it too.
GstPadProbeReturn keepSegment(GstPad*, GstPadProbeInfo* info, gpointer) {
    return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Puts fresh, opened already, in place of the bin's camera and starts it as far as the
// bin is.
void replaceCamera(GstElement* bin, GstElement* fresh) {
    GstElement* previous = childOf(bin, "camera");
    GstElement* convert = childOf(bin, "convert");
    // Locked first: a state change of the pipeline going on meanwhile would start the old
    // camera again after it stopped, and it would be let go while it still runs.
    gst_element_set_locked_state(previous, TRUE);
    gst_element_set_state(previous, GST_STATE_NULL);
    gst_element_unlink(previous, convert);
    gst_bin_remove(GST_BIN(bin), previous);
    gst_object_unref(previous);
    gst_object_set_name(GST_OBJECT(fresh), "camera");
    if (GST_STATE(bin) == GST_STATE_PLAYING) {
        GstPad* source = gst_element_get_static_pad(fresh, "src");
        gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, keepSegment, nullptr, nullptr);
        gst_object_unref(source);
    }
    gst_bin_add(GST_BIN(bin), fresh);
    gst_element_link(fresh, convert);
    gst_element_sync_state_with_parent(fresh);
    gst_object_unref(convert);
}

} // namespace

GstTrack::GstTrack(QString kind, std::unique_ptr<GstFrameFeed> frames) : m_kind(std::move(kind)), m_frames(std::move(frames)) {}

GstTrack::~GstTrack() = default;

GstLocalTrack::GstLocalTrack(QString kind, std::shared_ptr<GstCallPipeline> pipeline, GstElement* bin, QList<GstCamera> cameras,
                             QString levelName)
    : GstTrack(std::move(kind), framesOf(bin)),
      m_pipeline(std::move(pipeline)),
      m_bin(GST_ELEMENT(gst_object_ref(bin))),
      m_tee(gst_element_factory_make("tee", nullptr)),
      m_levelName(std::move(levelName)),
      m_cameras(std::move(cameras)) {
    gst_object_ref_sink(m_tee);
    // A tee without branches drops what comes: the track runs before any connection takes it.
    g_object_set(m_tee, "allow-not-linked", TRUE, nullptr);
    if (GstElement* dsp = childOf(m_bin, "dsp")) {
        // Without a free probe the canceller would fail to start and take the microphone
        // with it: it goes without echo cancelling instead.
        if (const std::optional<QString> probe = m_pipeline->takeEchoProbe()) {
            m_echoProbe = *probe;
            g_object_set(dsp, "probe", m_echoProbe.toUtf8().constData(), nullptr);
        } else {
            logLine(QStringLiteral("call: microphone without echo cancelling (no free probe)"));
            g_object_set(dsp, "echo-cancel", FALSE, nullptr);
        }
        gst_object_unref(dsp);
    }
    if (!m_levelName.isEmpty()) {
        m_captureLevel = std::make_shared<MeasuredLevel>();
        m_pipeline->listenToLevel(m_levelName, m_captureLevel);
    }
    // Linked before it starts: the device's first buffer must find the tee.
    m_pipeline->add(m_tee);
    gst_bin_add(GST_BIN(m_pipeline->pipeline()), GST_ELEMENT(gst_object_ref(m_bin)));
    gst_element_link(m_bin, m_tee);
    gst_element_sync_state_with_parent(m_bin);
}

GstLocalTrack::~GstLocalTrack() {
    if (!m_levelName.isEmpty()) {
        m_pipeline->stopListening(m_levelName);
    }
    if (!m_stopped) {
        m_pipeline->removeElementsLater({}, {m_bin, m_tee}, m_echoProbe);
    } else {
        gst_object_unref(m_bin);
        gst_object_unref(m_tee);
    }
}

GstPad* GstLocalTrack::requestSource() {
    return m_stopped ? nullptr : gst_element_request_pad_simple(m_tee, "src_%u");
}

std::optional<double> GstLocalTrack::captureLevel() const {
    return m_captureLevel ? m_captureLevel->audioLevel() : std::nullopt;
}

void GstLocalTrack::setEnabled(bool enabled) {
    m_enabled = enabled;
    // The valve stops the packets in our pipeline: a disabled sender of webrtcbin still sends.
    if (GstElement* valve = childOf(m_bin, "valve")) {
        g_object_set(valve, "drop", enabled ? FALSE : TRUE, nullptr);
        gst_object_unref(valve);
    }
    // No contrast, no colour and the lowest brightness leave black; the defaults pass
    // the frames through untouched.
    if (GstElement* blackout = childOf(m_bin, "blackout")) {
        g_object_set(blackout, "contrast", enabled ? 1.0 : 0.0, "brightness", enabled ? 0.0 : -1.0, "saturation",
                     enabled ? 1.0 : 0.0, nullptr);
        gst_object_unref(blackout);
    }
}

QCoro::Task<> GstLocalTrack::stop() {
    setEnabled(false);
    if (m_stopped) {
        co_return;
    }
    m_stopped = true;
    const std::shared_ptr<GstCallPipeline> pipeline = m_pipeline;
    GstElement* bin = GST_ELEMENT(gst_object_ref(m_bin));
    GstElement* tee = GST_ELEMENT(gst_object_ref(m_tee));
    const QString echoProbe = std::exchange(m_echoProbe, QString());
    // Queued now, before any device asked for later: a camera let go is free for it.
    co_await pipeline->devices().run<void>([pipeline, bin, tee] { return pipeline->removeElements({}, {bin, tee}); });
    if (!echoProbe.isEmpty()) {
        pipeline->giveBackEchoProbe(echoProbe);
    }
}

QCoro::Task<> GstLocalTrack::switchCamera() {
    if (m_cameras.size() < 2) {
        co_return;
    }
    co_await m_lifetime.guard(m_switches.run<void>([this] { return switchToNextCamera(); }));
}

QCoro::Task<> GstLocalTrack::switchToNextCamera() {
    const qsizetype next = (m_camera + 1) % m_cameras.size();
    const GstCamera camera = m_cameras.at(next);
    const bool switched = co_await m_lifetime.guard(runOnWorker([bin = held(m_bin), camera] {
        GstElement* fresh = camera.createSource();
        if (!fresh) {
            return false;
        }
        const bool opened = !openDevices(fresh);
        if (opened) {
            replaceCamera(bin.get(), fresh);
        }
        gst_object_unref(fresh);
        return opened;
    }));
    if (!switched) {
        throw RtcError("NotReadableError: the next camera cannot be opened");
    }
    m_camera = next;
}

GstRemoteTrack::GstRemoteTrack(QString kind, std::unique_ptr<GstFrameFeed> frames, GstElement* volume)
    : GstTrack(std::move(kind), std::move(frames)), m_volume(volume ? GST_ELEMENT(gst_object_ref(volume)) : nullptr) {}

GstRemoteTrack::~GstRemoteTrack() {
    if (m_volume) {
        gst_object_unref(m_volume);
    }
}

void GstRemoteTrack::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_volume) {
        g_object_set(m_volume, "mute", enabled ? FALSE : TRUE, nullptr);
    }
}

GstLocalStream::GstLocalStream(std::shared_ptr<GstLocalTrack> audio, std::shared_ptr<GstLocalTrack> video)
    : m_audio(std::move(audio)), m_video(std::move(video)) {}

QList<std::shared_ptr<RtcMediaTrack>> GstLocalStream::audioTracks() const {
    return m_audio ? QList<std::shared_ptr<RtcMediaTrack>>{m_audio} : QList<std::shared_ptr<RtcMediaTrack>>{};
}

QList<std::shared_ptr<RtcMediaTrack>> GstLocalStream::videoTracks() const {
    return m_video ? QList<std::shared_ptr<RtcMediaTrack>>{m_video} : QList<std::shared_ptr<RtcMediaTrack>>{};
}

QCoro::Task<> GstLocalStream::switchCamera() {
    if (const std::shared_ptr<GstLocalTrack> video = m_video) {
        co_await video->switchCamera();
    }
}

QCoro::Task<> GstLocalStream::dispose() {
    m_audio.reset();
    m_video.reset();
    co_return;
}

QList<std::shared_ptr<RtcMediaTrack>> GstRemoteStream::ofKind(const QString& kind) const {
    QList<std::shared_ptr<RtcMediaTrack>> found;
    for (const auto& track : m_tracks) {
        if (track->kind() == kind) {
            found << track;
        }
    }
    return found;
}

} // namespace ravolin
