#include "features/media/voice/media/gst_audio_recorder.h"

#include "core/async/lifetime.h"
#include "core/async/worker_pool.h"
#include "features/media/private_files.h"
#include "features/media/temporary_files.h"
#include "features/media/voice/media/gst_voice_pipeline.h"

#include <QFileInfo>
#include <gst/gst.h>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// How long a microphone may take to give its first sound before it counts as missing.
constexpr std::chrono::milliseconds kProbeLimit = 3s;
// How long a recording may take to get its first sound into the file.
constexpr std::chrono::milliseconds kStartLimit = 5s;
// How long the encoder and muxer may take to write out what they hold and the file's index.
constexpr std::chrono::milliseconds kFinishLimit = 5s;
// Between amplitude readings until a listener asks for another spacing.
constexpr std::chrono::milliseconds kDefaultAmplitudeInterval = 50ms;

// Whether the source gives sound at all: a denied or missing microphone does not.
QString probeDescription(const QString& source) {
    return QStringLiteral("%1 ! fakesink").arg(source);
}

// The voice as the microphone gives it, without echo cancellation, noise suppression or
// gain control, at 16 kHz on one channel, measured, then AAC-LC at 32 kbit/s in MP4. The
// file's location is set on the sink named "file", not written into the description.
QString recordingDescription(const QString& source, std::chrono::milliseconds levelInterval) {
    return QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=16000,channels=1 "
                          "! level name=level interval=%2 post-messages=true "
                          "! voaacenc bitrate=32000 ! mp4mux ! filesink name=file")
        .arg(source)
        .arg(std::chrono::nanoseconds(levelInterval).count());
}

class GstAudioRecorder final : public AudioRecorder {
public:
    GstAudioRecorder(VoiceRecordingSettings settings, std::shared_ptr<TimerFactory> timers)
        : m_settings(std::move(settings)), m_timers(std::move(timers)) {}

    QCoro::Task<bool> hasPermission() override {
        std::shared_ptr<GstVoicePipeline> probe;
        try {
            probe = co_await GstVoicePipeline::play(probeDescription(m_settings.source), {}, kProbeLimit, m_timers);
        } catch (const VoiceRecorderError&) {
            co_return false;
        }
        co_await probe->close();
        co_return true;
    }

    QCoro::Task<> start(QString path) override {
        if (m_starting || m_pipeline) {
            throw VoiceRecorderError(QStringLiteral("already recording"));
        }
        m_starting = true;
        std::shared_ptr<GstVoicePipeline> pipeline;
        std::exception_ptr failure;
        try {
            // Made owner-only before the sink opens it, which keeps the file's mode.
            co_await m_lifetime.guard(runOnWorker([path] { writeNewPrivateFile(path, {}); }));
            pipeline = co_await m_lifetime.guard(GstVoicePipeline::play(
                recordingDescription(m_settings.source, m_amplitudeInterval),
                [path](GstElement* made) {
                    if (GstElement* file = gst_bin_get_by_name(GST_BIN(made), "file")) {
                        g_object_set(file, "location", path.toUtf8().constData(), nullptr);
                        gst_object_unref(file);
                    }
                },
                kStartLimit, m_timers));
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        m_starting = false;
        if (failure) {
            std::rethrow_exception(failure);
        }
        pipeline->setLevelListener([this](double decibels) { emit amplitude(decibels); });
        m_pipeline = std::move(pipeline);
        m_path = path;
    }

    void setAmplitudeInterval(std::chrono::milliseconds interval) override {
        m_amplitudeInterval = interval;
        if (m_pipeline) {
            m_pipeline->setLevelInterval(interval);
        }
    }

    QCoro::Task<std::optional<QString>> stop() override {
        auto pipeline = std::move(m_pipeline);
        const QString path = std::exchange(m_path, {});
        if (!pipeline) {
            co_return std::nullopt;
        }
        // Readings would reach this recorder after it may have gone.
        pipeline->setLevelListener(nullptr);
        std::exception_ptr failure;
        try {
            co_await pipeline->finish(kFinishLimit, m_timers);
        } catch (const VoiceRecorderError&) {
            failure = std::current_exception();
        }
        co_await pipeline->close();
        if (failure) {
            std::rethrow_exception(failure);
        }
        const qint64 size = co_await runOnWorker([path] { return QFileInfo(path).size(); });
        co_return size > 0 ? std::optional<QString>(path) : std::nullopt;
    }

    QCoro::Task<> cancel() override {
        auto pipeline = std::move(m_pipeline);
        const QString path = std::exchange(m_path, {});
        if (!pipeline) {
            co_return;
        }
        pipeline->setLevelListener(nullptr);
        co_await pipeline->close();
        co_await deleteFileIfExists(path);
    }

private:
    VoiceRecordingSettings m_settings;
    std::shared_ptr<TimerFactory> m_timers;
    std::chrono::milliseconds m_amplitudeInterval = kDefaultAmplitudeInterval;
    bool m_starting = false;
    std::shared_ptr<GstVoicePipeline> m_pipeline;
    QString m_path;
    Lifetime m_lifetime;
};

} // namespace

std::shared_ptr<AudioRecorder> createGstAudioRecorder(VoiceRecordingSettings settings, std::shared_ptr<TimerFactory> timers) {
    return std::make_shared<GstAudioRecorder>(std::move(settings), std::move(timers));
}

} // namespace ravolin
