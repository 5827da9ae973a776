/*
 * Runs one GStreamer pipeline from its text description to its teardown, and turns its bus
 * messages into two completers and a level callback. play builds the pipeline on a worker,
 * installs onBusMessage and waits for started; finish sends the end of the stream and waits for
 * ended; close or the destructor takes the pipeline down on a worker. The Relay is shared by the
 * pipeline object, the bus handler and the posted calls, so a late message still finds it when the
 * object is gone.
 */
#include "features/media/voice/media/gst_voice_pipeline.h"

#include "core/async/completer.h"
#include "core/async/ui_thread.h"
#include "core/async/until.h"
#include "core/async/worker_pool.h"
#include "features/media/media/gstreamer_runtime.h"
#include "features/media/voice/audio_recorder.h"

#include <gst/gst.h>

namespace ravolin {

// What the bus tells, for the UI thread. Shared with the bus handler, which holds it
// until the pipeline has stopped; only the UI thread touches its members.
struct GstVoicePipeline::Relay {
    // The first sound reached the sink, or the pipeline failed before.
    Completer<void> started;
    // The end of the stream reached the sink, or the pipeline failed before.
    Completer<void> ended;
    std::function<void(double)> level;

    // Fails both, since an error may come while play waits for started or while finish waits for
    // ended.
    void fail() {
        const auto failure = std::make_exception_ptr(VoiceRecorderError(QStringLiteral("the recording pipeline failed")));
        started.completeError(failure);
        ended.completeError(failure);
    }
};

namespace {

// The first channel's peak of a "level" message, in dBFS.
std::optional<double> peakOf(const GstStructure* structure) {
    // The level element posts "peak" as an array of doubles, one per channel. A missing field or
    // an empty array gives no reading.
    const GValue* peak = gst_structure_get_value(structure, "peak");
    std::optional<double> first;
    // GLib marks GValueArray as deprecated, but the level element still uses it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GValueArray* channels = peak ? static_cast<const GValueArray*>(g_value_get_boxed(peak)) : nullptr;
    if (channels && channels->n_values > 0) {
        first = g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(channels), 0));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return first;
}

// Stops pipeline, removes its bus handler (which lets go of the relay) and drops the
// reference. Blocking: GStreamer's threads are joined.
void stopAndRelease(GstElement* pipeline) {
    // Goes to NULL first: the streaming threads have ended by the time the handler and its relay
    // reference are removed.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

// Runs on whichever thread posted the message, so it only reads the message and posts the rest to
// the UI thread.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    const auto relay = *static_cast<std::shared_ptr<GstVoicePipeline::Relay>*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    // Posted when the sinks have prerolled, that is, when they have their first buffer.
    case GST_MESSAGE_ASYNC_DONE:
        postToUi([relay] { relay->started.complete(); });
        break;
    case GST_MESSAGE_EOS:
        postToUi([relay] { relay->ended.complete(); });
        break;
    case GST_MESSAGE_ERROR:
        postToUi([relay] { relay->fail(); });
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* structure = gst_message_get_structure(message);
        if (structure && gst_structure_has_name(structure, "level")) {
            if (const auto peak = peakOf(structure)) {
                // The peak is copied because the message is released below. The listener is looked
                // up when the call runs, as close may have cleared it since the posting.
                postToUi([relay, decibels = *peak] {
                    if (relay->level) {
                        relay->level(decibels);
                    }
                });
            }
        }
        break;
    }
    default:
        break;
    }
    // Nobody pops the bus: every message ends here.
    gst_message_unref(message);
    // With GST_BUS_DROP the handler owns the message, hence the unref before it.
    return GST_BUS_DROP;
}

} // namespace

GstVoicePipeline::GstVoicePipeline(GstElement* pipeline, std::shared_ptr<Relay> relay)
    : m_pipeline(pipeline), m_relay(std::move(relay)) {}

GstVoicePipeline::~GstVoicePipeline() {
    // Readings already posted may still run after this object; without a listener they do nothing.
    m_relay->level = nullptr;
    if (GstElement* pipeline = std::exchange(m_pipeline, nullptr)) {
        // A destructor cannot wait, and joining the threads here would block the UI thread.
        startOnWorkerPool([pipeline] { stopAndRelease(pipeline); });
    }
}

QCoro::Task<std::shared_ptr<GstVoicePipeline>> GstVoicePipeline::play(QString description,
                                                                      std::function<void(GstElement*)> configure,
                                                                      std::chrono::milliseconds limit,
                                                                      std::shared_ptr<TimerFactory> timers) {
    auto relay = std::make_shared<Relay>();
    GstElement* pipeline = co_await runOnWorker([description, configure, relay]() -> GstElement* {
        ensureGStreamer();
        GError* error = nullptr;
        GstElement* parsed = gst_parse_launch(description.toUtf8().constData(), &error);
        // A description with a missing element may still give a partial pipeline.
        const bool whole = parsed && !error && GST_IS_PIPELINE(parsed);
        g_clear_error(&error);
        if (parsed) {
            // The parser returns a floating reference. Sinking it makes it ours, to be matched by
            // one unref here or in stopAndRelease.
            gst_object_ref_sink(parsed);
        }
        if (!whole) {
            if (parsed) {
                gst_object_unref(parsed);
            }
            return nullptr;
        }
        // Comes before any state change, so that a file sink has its location when it opens the
        // file.
        if (configure) {
            configure(parsed);
        }
        GstBus* bus = gst_element_get_bus(parsed);
        // Installed before PLAYING, or an early message could be missed. The handler gets its own
        // heap copy of the shared pointer, deleted by the callback when the handler is removed.
        gst_bus_set_sync_handler(bus, onBusMessage, new std::shared_ptr<Relay>(relay),
                                 [](gpointer held) { delete static_cast<std::shared_ptr<Relay>*>(held); });
        gst_object_unref(bus);
        // Only an immediate failure ends here; a change still under way is settled later through
        // started.
        if (gst_element_set_state(parsed, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            stopAndRelease(parsed);
            return nullptr;
        }
        return parsed;
    });
    if (!pipeline) {
        throw VoiceRecorderError(QStringLiteral("the recording pipeline did not start"));
    }
    // The constructor is private, so make_shared cannot reach it. From here on the destructor
    // stops the pipeline if the coroutine ends early.
    std::shared_ptr<GstVoicePipeline> running(new GstVoicePipeline(pipeline, relay));
    // C++ allows no co_await in a catch block, so the outcome is kept in a flag and close is
    // awaited after it.
    bool started = true;
    try {
        co_await withTimeout(relay->started.future(), limit, *timers);
    } catch (const TimedOut&) {
        started = false;
    } catch (const VoiceRecorderError&) {
        started = false;
    }
    if (!started) {
        co_await running->close();
        throw VoiceRecorderError(QStringLiteral("no sound came"));
    }
    co_return running;
}

void GstVoicePipeline::setLevelListener(std::function<void(double)> listener) {
    m_relay->level = std::move(listener);
}

void GstVoicePipeline::setLevelInterval(std::chrono::milliseconds interval) {
    if (!m_pipeline) {
        return;
    }
    if (GstElement* level = gst_bin_get_by_name(GST_BIN(m_pipeline), "level")) {
        // The interval is in nanoseconds: 50 ms becomes 50000000. The cast matters, as
        // g_object_set reads its variable arguments by the property's exact type.
        g_object_set(level, "interval", guint64(std::chrono::nanoseconds(interval).count()), nullptr);
        gst_object_unref(level);
    }
}

// Leaves the pipeline running, so close must follow. A muxer such as mp4mux writes its index at
// the end of the stream; closing without this step would leave the file without one. A failure
// told by the relay passes through unchanged.
QCoro::Task<> GstVoicePipeline::finish(std::chrono::milliseconds limit, std::shared_ptr<TimerFactory> timers) {
    const SharedFuture<void> ended = m_relay->ended.future();
    if (m_pipeline) {
        gst_element_send_event(m_pipeline, gst_event_new_eos());
    }
    try {
        co_await withTimeout(ended, limit, *timers);
    } catch (const TimedOut&) {
        throw VoiceRecorderError(QStringLiteral("the recording did not end in time"));
    }
}

QCoro::Task<> GstVoicePipeline::close() {
    m_relay->level = nullptr;
    // Taken out before the wait, so that a second close or the destructor does not release the
    // pipeline again. Such a second close returns at once, without waiting for the first.
    GstElement* pipeline = std::exchange(m_pipeline, nullptr);
    if (!pipeline) {
        co_return;
    }
    co_await runOnWorker([pipeline] { stopAndRelease(pipeline); });
}

} // namespace ravolin
