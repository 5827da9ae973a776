#include "features/calls/media/gst_call_pipeline.h"

#include "core/async/ui_thread.h"
#include "core/async/worker_pool.h"
#include "core/util/log.h"
#include "features/media/media/gstreamer_runtime.h"
#include "platform/webrtc.h"

#include <QAtomicInteger>
#include <QMutexLocker>
#include <QSet>
#include <array>
#include <cmath>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// A level older than this tells of a stream that stopped.
constexpr gint64 kLevelFreshnessUs = 500'000;
// The name of the playback's own level element.
constexpr const char* kPlayedLevel = "played";
// The silence the playback's silent source makes at a time, in samples at 48 kHz: 100 ms.
// It only keeps the mixer running, so its thread wakes ten times a second rather than at
// every 21 ms of its default; its latency stays below the received streams' jitter buffer.
constexpr int kSilenceSamplesPerBuffer = 4'800;

QAtomicInteger<int> nextPipeline = 0;

// The elements calls build, and those webrtcbin builds inside: their plug-ins are loaded
// from disk with GStreamer, off the UI thread, so that building a call's branches there
// later only makes objects. One missing here is loaded on first use instead.
constexpr std::array kCallElements{
    "webrtcbin",    "rtpbin",      "nicesrc",       "nicesink",       "dtlssrtpenc", "dtlssrtpdec", "srtpenc",
    "srtpdec",      "rtpfunnel",   "rtpstorage",    "audiomixer",     "webrtcdsp",   "webrtcechoprobe",
    "level",        "valve",       "volume",        "audioconvert",   "audioresample", "audiotestsrc", "opusenc",
    "opusdec",      "rtpopuspay",  "rtpopusdepay",  "tee",            "queue",       "capsfilter",  "vp8enc",
    "vp8dec",       "rtpvp8pay",   "rtpvp8depay",   "videoconvert",   "videoscale",  "videorate",   "videobalance",
    "appsink",      "fakesink"};

void loadCallElements() {
    for (const char* name : kCallElements) {
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory))) {
                gst_object_unref(loaded);
            }
            gst_object_unref(factory);
        }
    }
}

// GStreamer's DTLS elements share one certificate per process, whose RSA key the first
// of them makes. Left to webrtcbin, that is inside the first offer or answer, under the
// limit of that operation, which the key's seconds on a loaded machine overran.
void makeDtlsCertificate() {
    if (GstElement* decoder = gst_element_factory_make("dtlsdec", nullptr)) {
        gst_object_ref_sink(decoder);
        gst_object_unref(decoder);
    }
}

// The certificate's making, started once for the process's pipelines: one worker thread
// makes the key while the others wait for nothing (on two cores the pool has two, and a
// making per pipeline held both while the pipelines waited to start).
SharedFuture<void> processDtlsCertificate() {
    static const SharedFuture<void> made = share(runOnWorker(makeDtlsCertificate));
    return made;
}

void releaseAndRemove(GstElement* pipeline, const QList<std::pair<GstElement*, GstPad*>>& releasePads,
                      const QList<GstElement*>& elements) {
    for (const auto& [owner, pad] : releasePads) {
        if (GstPad* peer = gst_pad_get_peer(pad)) {
            if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC) {
                gst_pad_unlink(pad, peer);
            } else {
                gst_pad_unlink(peer, pad);
            }
            gst_object_unref(peer);
        }
        gst_element_release_request_pad(owner, pad);
        gst_object_unref(pad);
        gst_object_unref(owner);
    }
    // A streaming thread may wait in a pad that blocks until negotiation is done (as
    // webrtcbin's sink pads do for a call that never got its answer); stopping the
    // element would then wait for that thread for ever. Flushing wakes it first.
    for (GstElement* element : elements) {
        gst_element_foreach_sink_pad(
            element,
            [](GstElement*, GstPad* pad, gpointer) -> gboolean {
                gst_pad_send_event(pad, gst_event_new_flush_start());
                return TRUE;
            },
            nullptr);
    }
    for (GstElement* element : elements) {
        gst_element_set_state(element, GST_STATE_NULL);
        if (GST_OBJECT_PARENT(element) == GST_OBJECT(pipeline)) {
            gst_bin_remove(GST_BIN(pipeline), element);
        }
        gst_object_unref(element);
    }
}

} // namespace

void MeasuredLevel::store(double rmsDb) {
    m_rmsDb = rmsDb;
    m_atUs = g_get_monotonic_time();
}

std::optional<double> MeasuredLevel::audioLevel() const {
    const gint64 at = m_atUs;
    if (at == 0) {
        return std::nullopt;
    }
    if (g_get_monotonic_time() - at > kLevelFreshnessUs) {
        return 0.0;
    }
    return std::clamp(std::pow(10.0, m_rmsDb / 20.0), 0.0, 1.0);
}

std::optional<double> firstChannelRms(const GstStructure* structure) {
    const GValue* rms = structure ? gst_structure_get_value(structure, "rms") : nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GValueArray* channels = rms ? static_cast<const GValueArray*>(g_value_get_boxed(rms)) : nullptr;
    if (!channels || channels->n_values == 0) {
        return std::nullopt;
    }
    return g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(channels), 0));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// What GStreamer's threads hold of the pipeline: the level listeners, and the way to the
// UI thread while the pipeline object exists.
struct GstCallPipeline::Shared {
    GstCallPipeline* owner = nullptr;
    CancelToken alive;
    QMutex mutex;
    QHash<QString, std::shared_ptr<MeasuredLevel>> levels;
    QSet<QString> probesInUse;
};

GstCallPipeline::GstCallPipeline(const CallMediaSettings& settings)
    : m_shared(std::make_shared<Shared>()), m_changes(std::make_shared<QMutex>()) {
    // Probes are found by name across the process.
    const int number = nextPipeline.fetchAndAddRelaxed(1);
    QString probes;
    for (int probe = 0; probe < kEchoProbes; ++probe) {
        m_echoProbes << QStringLiteral("ravolin-echo-%1-%2").arg(number).arg(probe);
        probes += QStringLiteral("! webrtcechoprobe name=%1 ").arg(m_echoProbes.last());
    }
    // The played audio: every stream mixed over silence (so that the chain runs before
    // the first comes), measured, and shown to the microphones' echo cancellers.
    const QString playback = QStringLiteral("audiotestsrc wave=silence is-live=true samplesperbuffer=%5 ! audiomixer name=mix "
                                            "! audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved "
                                            "! level name=%1 interval=%2 post-messages=true "
                                            "%3! audioconvert ! audioresample ! %4")
                                 .arg(QLatin1StringView(kPlayedLevel))
                                 .arg(kLevelIntervalNs)
                                 .arg(probes, settings.audioSink)
                                 .arg(kSilenceSamplesPerBuffer);
    GError* error = nullptr;
    m_pipeline = gst_parse_launch(playback.toUtf8().constData(), &error);
    g_clear_error(&error);
    if (!m_pipeline) {
        throw RtcError("OperationError: a media element is missing");
    }
    gst_object_ref_sink(m_pipeline);
    m_mixer = gst_bin_get_by_name(GST_BIN(m_pipeline), "mix");
    m_shared->owner = this;
    m_shared->alive = m_lifetime.token();
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, m_shared.get(), nullptr);
    gst_object_unref(bus);
}

QCoro::Task<std::shared_ptr<GstCallPipeline>> GstCallPipeline::open(CallMediaSettings settings) {
    co_await runOnWorker([] {
        ensureGStreamer();
        loadCallElements();
    });
    auto pipeline = std::make_shared<GstCallPipeline>(settings);
    pipeline->m_dtlsCertificate = processDtlsCertificate();
    co_await pipeline->changeOnWorker([](GstElement* playback) { gst_element_set_state(playback, GST_STATE_PLAYING); });
    co_return pipeline;
}

GstCallPipeline::~GstCallPipeline() {
    m_lifetime.cut();
    // The handler's data stays until no thread can run it any more.
    startOnWorkerPool([pipeline = m_pipeline, mixer = m_mixer, shared = m_shared, changes = m_changes] {
        const QMutexLocker lock(changes.get());
        gst_element_set_state(pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(mixer);
        gst_object_unref(pipeline);
    });
}

QString GstCallPipeline::uniqueName(const QString& prefix) {
    return prefix + u'-' + QString::number(m_names.fetch_add(1));
}

void GstCallPipeline::add(GstElement* element) {
    gst_bin_add(GST_BIN(m_pipeline), GST_ELEMENT(gst_object_ref(element)));
    gst_element_sync_state_with_parent(element);
}

GstPad* GstCallPipeline::linkToMix(GstElement* pipeline, GstElement* mixer, GstPad* source) {
    GstPad* mixerSink = gst_element_request_pad_simple(mixer, "sink_%u");
    if (gst_pad_link(source, mixerSink) != GST_PAD_LINK_OK) {
        gst_element_release_request_pad(mixer, mixerSink);
        gst_object_unref(mixerSink);
        return nullptr;
    }
    // The mixer waits for a stream only as long as the pipeline's latency says: with the
    // jitter buffer's latency left out, every remote buffer would come too late.
    gst_bin_recalculate_latency(GST_BIN(pipeline));
    return mixerSink;
}

QCoro::Task<> GstCallPipeline::addStarted(GstElement* element) {
    gst_object_ref(element);
    co_await changeOnWorker([element](GstElement* pipeline) {
        gst_bin_add(GST_BIN(pipeline), element);
        gst_element_sync_state_with_parent(element);
    });
}

QCoro::Task<> GstCallPipeline::changeOnWorker(std::function<void(GstElement* pipeline)> change) {
    co_await runOnWorker([pipeline = GST_ELEMENT(gst_object_ref(m_pipeline)), changes = m_changes, change = std::move(change)] {
        {
            const QMutexLocker lock(changes.get());
            change(pipeline);
        }
        gst_object_unref(pipeline);
    });
}

QCoro::Task<> GstCallPipeline::removeElements(QList<std::pair<GstElement*, GstPad*>> releasePads, QList<GstElement*> elements) {
    co_await changeOnWorker(
        [releasePads, elements](GstElement* pipeline) { releaseAndRemove(pipeline, releasePads, elements); });
}

void GstCallPipeline::removeElementsLater(QList<std::pair<GstElement*, GstPad*>> releasePads, QList<GstElement*> elements,
                                          QString echoProbe) {
    startOnWorkerPool([pipeline = GST_ELEMENT(gst_object_ref(m_pipeline)), changes = m_changes, shared = m_shared,
                       releasePads, elements, echoProbe] {
        {
            const QMutexLocker lock(changes.get());
            releaseAndRemove(pipeline, releasePads, elements);
        }
        gst_object_unref(pipeline);
        const QMutexLocker lock(&shared->mutex);
        shared->probesInUse.remove(echoProbe);
    });
}

std::optional<QString> GstCallPipeline::takeEchoProbe() {
    const QMutexLocker lock(&m_shared->mutex);
    for (const QString& name : std::as_const(m_echoProbes)) {
        if (!m_shared->probesInUse.contains(name)) {
            m_shared->probesInUse.insert(name);
            return name;
        }
    }
    return std::nullopt;
}

void GstCallPipeline::giveBackEchoProbe(const QString& name) {
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->probesInUse.remove(name);
}

void GstCallPipeline::listenToLevel(const QString& elementName, std::shared_ptr<MeasuredLevel> level) {
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->levels.insert(elementName, std::move(level));
}

void GstCallPipeline::stopListening(const QString& elementName) {
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->levels.remove(elementName);
}

GstBusSyncReply GstCallPipeline::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* shared = static_cast<Shared*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        postToUi([] { logLine(QStringLiteral("call: media pipeline failed (GstError)")); });
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* structure = gst_message_get_structure(message);
        if (structure && gst_structure_has_name(structure, "level")) {
            if (const std::optional<double> rms = firstChannelRms(structure)) {
                const QString name = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
                if (name == QLatin1StringView(kPlayedLevel)) {
                    postToUi([owner = shared->owner, alive = shared->alive, level = *rms] {
                        if (!alive.isCancelled()) {
                            emit owner->playedAudioLevel(level);
                        }
                    });
                } else {
                    const QMutexLocker lock(&shared->mutex);
                    if (const std::shared_ptr<MeasuredLevel> listener = shared->levels.value(name)) {
                        listener->store(*rms);
                    }
                }
            }
        }
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace ravolin
