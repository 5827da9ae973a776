#include "features/calls/media/gst_frame_feed.h"

#include "core/async/ui_thread.h"

#include <gst/app/gstappsink.h>

#include <atomic>

namespace ravolin {

namespace {

// The image of a BGRx sample over its mapped memory, or a null image; the image owns
// the sample and unmaps it when it goes.
QImage imageOf(GstSample* sample) {
    const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0;
    int height = 0;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!format || !buffer || !gst_structure_get_int(format, "width", &width) ||
        !gst_structure_get_int(format, "height", &height) || width <= 0 || height <= 0) {
        gst_sample_unref(sample);
        return QImage();
    }
    struct Mapped {
        GstSample* sample;
        GstMapInfo map;
    };
    auto* mapped = new Mapped{sample, {}};
    // BGRx rows are packed: four bytes a pixel, no padding.
    const qsizetype rowBytes = qsizetype(width) * 4;
    if (!gst_buffer_map(buffer, &mapped->map, GST_MAP_READ) || mapped->map.size < gsize(rowBytes * height)) {
        gst_sample_unref(sample);
        delete mapped;
        return QImage();
    }
    // QImage's RGB32 is BGRx in memory on a little-endian machine. Over const data, a
    // change to the image copies it first: the buffer is mapped for reading only.
    return QImage(
        static_cast<const uchar*>(mapped->map.data), width, height, rowBytes, QImage::Format_RGB32,
        [](void* info) {
            auto* held = static_cast<Mapped*>(info);
            gst_buffer_unmap(gst_sample_get_buffer(held->sample), &held->map);
            gst_sample_unref(held->sample);
            delete held;
        },
        mapped);
}

} // namespace

// What the streaming thread holds of the feed.
struct GstFrameFeed::Shared {
    GstFrameFeed* owner = nullptr;
    CancelToken alive;
    // A pull is on its way to the UI thread.
    std::atomic<bool> pending{false};
};

// Not asynchronous: a sink added to the running call would otherwise send the whole
// pipeline back to paused until it prerolls, and a camera added in that moment (the
// group's camera coming back after a held call) started paused and stayed so.
const char* GstFrameFeed::sinkDescription() {
    return "appsink name=frames max-buffers=1 drop=true sync=false async=false enable-last-sample=false emit-signals=false";
}

GstFrameFeed::GstFrameFeed(GstElement* appsink) : m_sink(GST_ELEMENT(gst_object_ref(appsink))), m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    m_shared->alive = m_lifetime.token();
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink*, gpointer data) -> GstFlowReturn {
        const auto shared = *static_cast<std::shared_ptr<Shared>*>(data);
        if (!shared->pending.exchange(true)) {
            postToUi([shared] {
                if (!shared->alive.isCancelled()) {
                    shared->owner->pull();
                }
            });
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, new std::shared_ptr<Shared>(m_shared),
                               [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
}

GstFrameFeed::~GstFrameFeed() {
    m_lifetime.cut();
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &none, nullptr, nullptr);
    gst_object_unref(m_sink);
}

void GstFrameFeed::pull() {
    // Cleared first: a frame that comes while this one is taken asks for another pull.
    m_shared->pending = false;
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), 0);
    if (!sample) {
        return;
    }
    const QImage image = imageOf(sample);
    if (!image.isNull()) {
        emit frame(image);
    }
}

} // namespace ravolin
