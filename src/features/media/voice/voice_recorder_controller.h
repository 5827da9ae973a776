#pragma once

#include "core/async/clock.h"
#include "core/async/lifetime.h"
#include "core/async/time_providers.h"
#include "core/async/timer_factory.h"
#include "core/settings/settings_providers.h"
#include "features/media/outbox_holds.h"
#include "features/chat/records/prepared_attachment.h"
#include "features/media/voice/audio_recorder_service.h"
#include "features/media/voice/voice_enums.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// The voice recording of a chat room's composer: hold to record, slide left to cancel,
// slide up to record hands-free, let go (or Send) to send. A finished recording is read
// back for its length, checked against the limits and handed to sendVoice with its
// waveform; a recording that is not handed over is deleted. UI thread only; changed()
// tells of every change.
class VoiceRecorderController final : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        std::shared_ptr<AudioRecorderService> recorderService;
        // The chat outbox folder, where recordings are written.
        FolderGetter outboxDirectory;
        // Sends a finished recording as a message of its own. It may be called after the
        // controller is disposed (a recording finished just before the screen closed), so
        // it holds what it needs itself.
        std::function<void(PreparedAttachment)> sendVoice;
        // Tells the user why nothing was sent; never called once disposed.
        std::function<void(VoiceProblem)> showProblem;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<TimerFactory> timers;
        // Where the recording's file is held from the outbox sweep until it is sent or
        // deleted; none in setups without a sweep.
        std::shared_ptr<OutboxHolds> holds;
    };

    // Between amplitude readings.
    static constexpr std::chrono::milliseconds kAmplitudeInterval{50};
    // Between updates of the elapsed time.
    static constexpr std::chrono::milliseconds kTickInterval{100};
    // A recording ends and is sent by itself at this length.
    static constexpr std::chrono::seconds kLongestRecording{300};
    // Shorter recordings are not sent.
    static constexpr std::chrono::seconds kShortestRecording{1};
    // Larger files are not sent.
    static constexpr qint64 kLargestFile = 2 * 1024 * 1024;
    // A drag this far left from the press point cancels a held recording.
    static constexpr qreal kCancelDistance = 120;
    // A drag this far up locks it.
    static constexpr qreal kLockDistance = 80;

    explicit VoiceRecorderController(Collaborators collaborators);
    ~VoiceRecorderController() override;

    VoiceRecordState state() const { return m_state; }
    // As shown in the panel: updated by the ticker, frozen when stopped.
    std::chrono::milliseconds elapsed() const { return m_elapsed; }
    // One level (0 to 255) per amplitude reading of the recording.
    const QByteArray& levels() const { return m_levels; }
    const std::optional<QString>& path() const { return m_path; }
    bool isDisposed() const { return m_disposed; }

    // A press (or, with startedByTap, the accessibility tap) on the record button.
    QCoro::Task<> start(bool startedByTap = false);
    // The press moved by dx, dy from where it went down (negative: left and up).
    void drag(qreal dx, qreal dy);
    QCoro::Task<> release();
    QCoro::Task<> pointerCancelled();
    // Deletes the recording (also the panel's Delete).
    QCoro::Task<> cancel();
    // The Send button while recording hands-free or stopped.
    QCoro::Task<> stopAndSend();
    QCoro::Task<> finish();
    // The screen stops its media: a held recording is cancelled, a hands-free one is
    // stopped and waits to be sent or deleted.
    QCoro::Task<> onAppPaused();
    // Cancels any recording and deletes its file, without waiting; nothing notifies after.
    void dispose();

signals:
    void changed();

private:
    void setState(VoiceRecordState state);
    void notify();
    void stopTimers();
    std::chrono::milliseconds elapsedNow() const;
    void onAmplitude(double decibels);
    void tick();

    Collaborators m_c;
    VoiceRecordState m_state = VoiceRecordState::idle;
    std::optional<QString> m_path;
    // The file of a recording that is starting, until it records.
    std::optional<QString> m_startingPath;
    // The file of m_startingPath or m_path: a stopped recording may wait for Send for hours.
    OutboxHold m_hold;
    std::optional<QDateTime> m_startedAt;
    std::chrono::milliseconds m_elapsed{0};
    QByteArray m_levels;
    AmplitudeSubscription m_amplitudeSubscription;
    std::unique_ptr<Timer> m_ticker;
    bool m_disposed = false;
    // The press that started the recording is still down.
    bool m_held = false;
    // Offset of the press that arrived while starting.
    qreal m_dragX = 0;
    qreal m_dragY = 0;
    bool m_startedByTap = false;
    Lifetime m_lifetime;
};

// The clock of voice recordings.
inline const Provider<std::shared_ptr<Clock>> recorderClockProvider{
    [](Ref& ref) { return ref.watch(clockProvider); }, "recorderClockProvider"};

} // namespace ravolin
