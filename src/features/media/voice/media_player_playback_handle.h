#pragma once

#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "core/settings/settings_providers.h"
#include "features/media/voice/audio_playback_handle.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <optional>

namespace ravolin {

class MediaHttpClient;

// Plays a voice message with Qt's media player. The file is fetched first by the media
// HTTP client into the app's own temporary folder (no redirects, a size cap, time-outs),
// and played from there; the media player never reaches the network itself. The
// fetched file is deleted when the handle is disposed or goes.
class MediaPlayerPlaybackHandle final : public AudioPlaybackHandle {
    Q_OBJECT
public:
    // The largest voice file fetched: a voice message is at most 2 MiB.
    static constexpr qint64 kLargestFile = 2 * 1024 * 1024;
    // How long the player may take to open a fetched file.
    static constexpr std::chrono::milliseconds kLoadLimit{10'000};

    MediaPlayerPlaybackHandle(QUrl link, std::shared_ptr<MediaHttpClient> http, FolderGetter temporaryFolder,
                              std::shared_ptr<TimerFactory> timers);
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

    QUrl m_link;
    std::shared_ptr<MediaHttpClient> m_http;
    FolderGetter m_temporaryFolder;
    std::shared_ptr<TimerFactory> m_timers;
    QAudioOutput m_output;
    QMediaPlayer m_player;
    std::optional<QString> m_file;
    // Completed once the player has opened the file, or failed to.
    std::optional<Completer<void>> m_loaded;
    Lifetime m_lifetime;
};

} // namespace ravolin
