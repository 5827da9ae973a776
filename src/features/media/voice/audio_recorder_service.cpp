/*
 * Puts the operations of one chat room screen in a queue over a recorder made on demand.
 * hasPermission, start, stop and cancel each pass a small coroutine to queued, which fetches the
 * recorder and adds the step to m_queue. amplitudeLevels and dispose go around the queue and act
 * at once.
 */
#include "features/media/voice/audio_recorder_service.h"

#include "core/async/time_providers.h"
#include "features/media/voice/voice_media_library.h"

namespace ravolin {

std::shared_ptr<AudioRecorder> AudioRecorderService::recorder() {
    // Checked before the factory is used, so that a call after dispose cannot make a second
    // recorder.
    if (m_disposed) {
        throw StateError(QStringLiteral("the recorder is disposed"));
    }
    if (!m_recorder) {
        m_recorder = m_factory();
    }
    return m_recorder;
}

// recorder() runs in the capture list, when the operation is asked for and not when its turn
// comes. A step queued before dispose therefore keeps its recorder, and a call after it throws
// StateError straight to the caller.
template <typename T>
QCoro::Task<T> AudioRecorderService::queued(std::function<QCoro::Task<T>(std::shared_ptr<AudioRecorder>)> operation) {
    // The step holds the recorder, not the service: it runs to its end when the service goes.
    return m_queue.run<T>([recorder = recorder(), operation = std::move(operation)] { return operation(recorder); });
}

QCoro::Task<bool> AudioRecorderService::hasPermission() {
    return queued<bool>([](std::shared_ptr<AudioRecorder> recorder) -> QCoro::Task<bool> {
        co_return co_await recorder->hasPermission();
    });
}

QCoro::Task<> AudioRecorderService::start(QString path) {
    return queued<void>([path](std::shared_ptr<AudioRecorder> recorder) -> QCoro::Task<> {
        co_await recorder->start(path);
    });
}

AmplitudeSubscription AudioRecorderService::amplitudeLevels(std::chrono::milliseconds interval,
                                                            std::function<void(double)> onReading) {
    const auto target = recorder();
    target->setAmplitudeInterval(interval);
    // The recorder is also the context object, so the connection ends with it; the subscription
    // does not keep it alive.
    return AmplitudeSubscription(QObject::connect(target.get(), &AudioRecorder::amplitude, target.get(), std::move(onReading)));
}

QCoro::Task<std::optional<QString>> AudioRecorderService::stop() {
    return queued<std::optional<QString>>([](std::shared_ptr<AudioRecorder> recorder) -> QCoro::Task<std::optional<QString>> {
        co_return co_await recorder->stop();
    });
}

QCoro::Task<> AudioRecorderService::cancel() {
    return queued<void>([](std::shared_ptr<AudioRecorder> recorder) -> QCoro::Task<> { co_await recorder->cancel(); });
}

void AudioRecorderService::dispose() {
    m_disposed = true;
    // The operations already queued hold the recorder; it goes after the last of them.
    m_recorder.reset();
}

AudioRecorderServiceFactory defaultAudioRecorderServiceFactory(Ref& ref) {
    const auto timers = ref.read(timerFactoryProvider);
    // Each call makes a new service; the settings are read only when that service first needs its
    // recorder.
    return [timers] {
        return std::make_shared<AudioRecorderService>(
            [timers] { return createLazyAudioRecorder(VoiceRecordingSettings::fromBuildSettings(), timers); });
    };
}

} // namespace ravolin
