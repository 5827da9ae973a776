#pragma once

#include "core/async/serial_queue.h"
#include "core/state/provider.h"
#include "features/media/voice/audio_recorder.h"

#include <QMetaObject>
#include <functional>
#include <memory>

namespace ravolin {

// Amplitude readings reach their listener while this lives.
class AmplitudeSubscription {
public:
    AmplitudeSubscription() = default;
    explicit AmplitudeSubscription(QMetaObject::Connection connection) : m_connection(std::move(connection)) {}
    ~AmplitudeSubscription() { QObject::disconnect(m_connection); }
    AmplitudeSubscription(AmplitudeSubscription&& other) noexcept : m_connection(std::exchange(other.m_connection, {})) {}
    AmplitudeSubscription& operator=(AmplitudeSubscription&& other) noexcept {
        QObject::disconnect(m_connection);
        m_connection = std::exchange(other.m_connection, {});
        return *this;
    }
    AmplitudeSubscription(const AmplitudeSubscription&) = delete;
    AmplitudeSubscription& operator=(const AmplitudeSubscription&) = delete;

private:
    QMetaObject::Connection m_connection;
};

using AudioRecorderFactory = std::function<std::shared_ptr<AudioRecorder>()>;

// The audio recorder of one chat room screen. The platform recorder is made at the first
// use, and its operations run one at a time in the order they were asked for: a press
// that comes while the previous recording is still being finished or cancelled waits for
// that first, so one recorder never records twice at once. UI thread only.
class AudioRecorderService {
public:
    explicit AudioRecorderService(AudioRecorderFactory factory) : m_factory(std::move(factory)) {}

    QCoro::Task<bool> hasPermission();
    QCoro::Task<> start(QString path);
    // Calls onReading with each amplitude, in dBFS, one per interval.
    AmplitudeSubscription amplitudeLevels(std::chrono::milliseconds interval, std::function<void(double)> onReading);
    QCoro::Task<std::optional<QString>> stop();
    QCoro::Task<> cancel();
    // Lets go of the platform recorder; the operations asked for before still run, and
    // later ones fail with StateError.
    void dispose();

private:
    std::shared_ptr<AudioRecorder> recorder();

    template <typename T>
    QCoro::Task<T> queued(std::function<QCoro::Task<T>(std::shared_ptr<AudioRecorder>)> operation);

    AudioRecorderFactory m_factory;
    std::shared_ptr<AudioRecorder> m_recorder;
    bool m_disposed = false;
    SerialQueue m_queue;
};

// Makes the recorder service of a chat room screen.
using AudioRecorderServiceFactory = std::function<std::shared_ptr<AudioRecorderService>()>;

// By default over the GStreamer recorder of the media library, with the capture source of
// the run-time settings.
AudioRecorderServiceFactory defaultAudioRecorderServiceFactory(Ref& ref);

inline const Provider<AudioRecorderServiceFactory> audioRecorderServiceProvider{defaultAudioRecorderServiceFactory,
                                                                                "audioRecorderServiceProvider"};

} // namespace ravolin
