#pragma once

#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/serial_queue.h"
#include "features/calls/media/call_media_settings.h"

#include <gst/gst.h>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// The last level a `level` element measured, read on the UI thread while GStreamer's
// threads write it.
class MeasuredLevel {
public:
    void store(double rmsDb);
    // The level as a W3C audioLevel (0..1, linear): 10^(dB/20); 0 when nothing was
    // measured lately (the stream stopped, as a muted peer's does), none before the first.
    std::optional<double> audioLevel() const;

private:
    std::atomic<double> m_rmsDb{0};
    // On the monotonic clock; 0 before the first measure.
    std::atomic<gint64> m_atUs{0};
};

// The one pipeline of a stack's calls. The microphone and the cameras are opened once
// into it and each fans out through a tee to every connection that sends it; each
// connection's webrtcbin is in it with an encoder of its own per track and a decoder per
// stream it receives; and every connection's audio is mixed into one playback, which
// each open microphone's echo canceller hears through an echo probe of its own (a probe
// serves one canceller), so that nobody hears themselves. GStreamer's threads reach the
// UI thread only through postToUi.
class GstCallPipeline final : public QObject {
    Q_OBJECT
public:
    // How often `level` elements measure.
    static constexpr guint64 kLevelIntervalNs = 100'000'000;
    // Microphones that may be open at once with their echo cancelled: a held group
    // call's and the one-to-one call answered meanwhile.
    static constexpr int kEchoProbes = 2;

    // Loads GStreamer and the plug-ins of calls, then builds a pipeline and starts its
    // playback. What reads the disk or opens the audio device runs on the worker pool.
    // Fails with RtcError when an element is missing.
    static QCoro::Task<std::shared_ptr<GstCallPipeline>> open(CallMediaSettings settings);

    // Builds the playback without starting it; GStreamer must be loaded. Fails with
    // RtcError when an element is missing.
    explicit GstCallPipeline(const CallMediaSettings& settings);
    // Stops on the worker pool: stopping joins GStreamer's threads.
    ~GstCallPipeline() override;

    GstElement* pipeline() const { return m_pipeline; }
    // Completes once the DTLS certificate that every connection of the process presents
    // exists; its making starts when the pipeline opens. A connection waits for it before
    // its first offer or answer, whose time it would otherwise take.
    SharedFuture<void> dtlsCertificate() const { return m_dtlsCertificate; }
    // The name of an echo probe no open microphone uses, now taken; none when all are.
    std::optional<QString> takeEchoProbe();
    // Gives a probe back once its canceller has stopped (a stopped canceller lets it go).
    void giveBackEchoProbe(const QString& name);
    // A name no other element of the pipeline has, for elements found by name.
    QString uniqueName(const QString& prefix);

    // Puts element (a reference is taken) into the pipeline and starts it.
    void add(GstElement* element);
    // The same on the worker pool, for an element whose start takes its time (webrtcbin
    // starts its threads and its ICE agent). The returned task completes once it runs.
    QCoro::Task<> addStarted(GstElement* element);
    GstElement* mixer() const { return m_mixer; }
    // Links a decoded audio stream into the playback mix of pipeline; answers the mixer's
    // pad (a reference), to be released with removeElements. Safe on GStreamer's threads.
    static GstPad* linkToMix(GstElement* pipeline, GstElement* mixer, GstPad* source);
    // Takes elements out on the worker pool, one change of the pipeline after another:
    // first the pads are unlinked and released ({element, request pad}), then the
    // elements stop (closing what they opened) and leave the pipeline. The returned task
    // completes once they are out.
    QCoro::Task<> removeElements(QList<std::pair<GstElement*, GstPad*>> releasePads, QList<GstElement*> elements);
    // The same without waiting, from a destructor; the probe named, if any, is given
    // back once they are out.
    void removeElementsLater(QList<std::pair<GstElement*, GstPad*>> releasePads, QList<GstElement*> elements,
                             QString echoProbe = {});

    // Devices open and close in this order, one at a time, so that a device let go is
    // free for the next that asks for it.
    SerialQueue& devices() { return m_devices; }

    // What the `level` element of that name measures.
    void listenToLevel(const QString& elementName, std::shared_ptr<MeasuredLevel> level);
    void stopListening(const QString& elementName);

signals:
    // The loudness of all played audio, in dB below full scale, ten times a second.
    void playedAudioLevel(double rmsDb);

private:
    struct Shared;

    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    // Runs change with the pipeline on the worker pool, one change of the pipeline after another.
    QCoro::Task<> changeOnWorker(std::function<void(GstElement* pipeline)> change);

    GstElement* m_pipeline = nullptr;
    GstElement* m_mixer = nullptr;
    QStringList m_echoProbes;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<QMutex> m_changes;
    std::atomic<int> m_names{0};
    SerialQueue m_devices;
    SharedFuture<void> m_dtlsCertificate;
    Lifetime m_lifetime;
};

// The level's rms of the first channel in a "level" message's structure.
std::optional<double> firstChannelRms(const GstStructure* structure);

} // namespace ravolin
