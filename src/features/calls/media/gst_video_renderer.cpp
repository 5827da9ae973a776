/*
 * Shows a stream by connecting to the frame feed of one of its video tracks, dropping the earlier
 * connection whenever the source is set.
 */
#include "features/calls/media/gst_video_renderer.h"

#include "features/calls/media/gst_frame_feed.h"
#include "features/calls/media/gst_local_stream.h"

namespace ravolin {

GstVideoRenderer::~GstVideoRenderer() {
    QObject::disconnect(m_frames);
}

void GstVideoRenderer::setSource(std::shared_ptr<RtcMediaStream> stream) {
    if (stream != m_source) {
        clearFrame();
    }
    m_source = std::move(stream);
    // Also needed when the same stream is set again: a second connection would show each frame
    // twice.
    QObject::disconnect(m_frames);
    if (!m_source) {
        return;
    }
    // The newest: a stream that paused long enough comes back as a track of its own.
    const auto tracks = m_source->videoTracks();
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        const auto* video = dynamic_cast<const GstTrack*>(track->get());
        // A track without a feed is passed over for the next older one.
        if (video && video->frames()) {
            m_frames = connect(video->frames(), &GstFrameFeed::frame, this, [this](const QImage& image) { showFrame(image); });
            return;
        }
    }
}

QCoro::Task<> GstVideoRenderer::dispose() {
    setSource(nullptr);
    co_return;
}

} // namespace ravolin
