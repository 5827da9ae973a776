#pragma once

#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "features/media/voice/audio_playback_handle.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <optional>

namespace ravolin {

// Plays a voice message's file, fetched already into the app's own folder, with Qt's
// media player; the player never reaches the network itself.
class MediaPlayerPlaybackHandle final : public AudioPlaybackHandle {
    Q_OBJECT
public:
    // How long the player may take to open the file.
    static constexpr std::chrono::milliseconds kLoadLimit{10'000};

    MediaPlayerPlaybackHandle(QString file, std::shared_ptr<TimerFactory> timers);
    ~MediaPlayerPlaybackHandle() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seekTo(std::chrono::milliseconds position) override;
    QCoro::Task<> setPlaybackSpeed(double speed) override;
    QCoro::Task<> dispose() override;

    bool isPlaying() const override;
    bool isCompleted() const override;
    bool hasError() const override;
    std::chrono::milliseconds duration() const override;
    std::chrono::milliseconds position() const override;

private:
    void onStatusChanged();

    QString m_file;
    std::shared_ptr<TimerFactory> m_timers;
    QAudioOutput m_output;
    QMediaPlayer m_player;
    // Completed once the player has opened the file, or failed to.
    std::optional<Completer<void>> m_loaded;
    Lifetime m_lifetime;
};

} // namespace ravolin
