#include "features/calls/media/gst_local_stream.h"

namespace ravolin {

namespace {

// The bin's element of a name (a reference the caller drops), or null.
GstElement* childOf(GstElement* bin, const char* name) {
    return gst_bin_get_by_name(GST_BIN(bin), name);
}

} // namespace

GstLocalTrack::GstLocalTrack(QString kind, GstElement* bin) : m_kind(std::move(kind)), m_bin(GST_ELEMENT(gst_object_ref(bin))) {}

GstLocalTrack::~GstLocalTrack() {
    // A bin never taken by a pipeline is ours to stop; one in a pipeline stops with it.
    if (!GST_OBJECT_PARENT(m_bin)) {
        gst_element_set_state(m_bin, GST_STATE_NULL);
    }
    gst_object_unref(m_bin);
}

void GstLocalTrack::setEnabled(bool enabled) {
    m_enabled = enabled;
    // The valve stops the packets in our pipeline: a disabled sender of webrtcbin still sends.
    if (GstElement* valve = childOf(m_bin, "valve")) {
        g_object_set(valve, "drop", enabled ? FALSE : TRUE, nullptr);
        gst_object_unref(valve);
    }
}

// Nothing more leaves at once; the device closes when the pipeline that took the track
// stops, or with the track when no pipeline took it.
QCoro::Task<> GstLocalTrack::stop() {
    setEnabled(false);
    co_return;
}

void GstLocalTrack::setEchoProbe(const QString& probeName) {
    if (GstElement* dsp = childOf(m_bin, "dsp")) {
        g_object_set(dsp, "probe", probeName.toUtf8().constData(), nullptr);
        gst_object_unref(dsp);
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
