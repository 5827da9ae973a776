/*
 * Downloads a voice message into a temporary file, plays it with QMediaPlayer and deletes the file
 * afterwards. initialize must come first: it gets the folder, downloads, then sets the source and
 * waits until onStatusChanged settles m_loaded. m_file is set as long as a file may need deleting,
 * and whichever of dispose and the destructor comes first takes care of it.
 */
#include "features/media/voice/media_player_playback_handle.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/async/until.h"
#include "features/media/media_folders.h"
#include "features/media/media_http_client.h"
#include "features/media/temporary_files.h"

#include <QDir>
#include <QUuid>

namespace ravolin {

MediaPlayerPlaybackHandle::MediaPlayerPlaybackHandle(QUrl link, std::shared_ptr<MediaHttpClient> http,
                                                     FolderGetter temporaryFolder, std::shared_ptr<TimerFactory> timers)
    : m_link(std::move(link)), m_http(std::move(http)), m_temporaryFolder(std::move(temporaryFolder)),
      m_timers(std::move(timers)) {
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPlayerPlaybackHandle::onStatusChanged);
    connect(&m_player, &QMediaPlayer::errorOccurred, this, &MediaPlayerPlaybackHandle::onStatusChanged);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &AudioPlaybackHandle::changed);
    connect(&m_player, &QMediaPlayer::positionChanged, this, &AudioPlaybackHandle::changed);
    connect(&m_player, &QMediaPlayer::durationChanged, this, &AudioPlaybackHandle::changed);
}

MediaPlayerPlaybackHandle::~MediaPlayerPlaybackHandle() {
    m_player.stop();
    if (m_file) {
        // A destructor cannot await the deletion, so it runs detached. After dispose m_file is
        // empty and nothing is left to do.
        detach(deleteFileIfExists(*m_file), QStringLiteral("voice: played file not deleted"));
    }
}

void MediaPlayerPlaybackHandle::onStatusChanged() {
    // Empty until the download is over; before that, a signal only leads to changed.
    if (m_loaded) {
        if (m_player.error() != QMediaPlayer::NoError || m_player.mediaStatus() == QMediaPlayer::InvalidMedia) {
            m_loaded->completeError(std::make_exception_ptr(VoicePlaybackError(QStringLiteral("the audio does not play"))));
        } else if (m_player.mediaStatus() == QMediaPlayer::LoadedMedia) {
            m_loaded->complete();
        }
    }
    emit changed();
}

QCoro::Task<> MediaPlayerPlaybackHandle::initialize() {
    const QString folder = co_await m_lifetime.guard(m_temporaryFolder());
    // The random name keeps two handles of the same link apart. m_file is set before the download,
    // so that a partial file is deleted too.
    m_file = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
    const qint64 size = co_await m_lifetime.guard(m_http->download(m_link, *m_file, kLargestFile, m_lifetime.token()));
    // A file of exactly kLargestFile bytes is accepted, one byte more is not. The refused file
    // stays until dispose or the destructor.
    if (size > kLargestFile) {
        throw VoicePlaybackError(QStringLiteral("the voice file is too large"));
    }
    // Set up before the source, so that a status reported during setSource is not lost.
    m_loaded.emplace();
    const SharedFuture<void> loaded = m_loaded->future();
    m_player.setSource(QUrl::fromLocalFile(*m_file));
    // Covers a status reached before this point, for which no further signal would come.
    onStatusChanged();
    try {
        // The time limit covers only the opening of the file, not the download before it.
        co_await m_lifetime.guard(withTimeout(loaded, kLoadLimit, *m_timers));
    } catch (const TimedOut&) {
        throw VoicePlaybackError(QStringLiteral("the audio did not load in time"));
    }
}

QCoro::Task<> MediaPlayerPlaybackHandle::play() {
    m_player.play();
    co_return;
}

QCoro::Task<> MediaPlayerPlaybackHandle::pause() {
    m_player.pause();
    co_return;
}

// Only hands the position to the player; the new one shows in position, announced by changed.
QCoro::Task<> MediaPlayerPlaybackHandle::seekTo(std::chrono::milliseconds position) {
    m_player.setPosition(position.count());
    co_return;
}

QCoro::Task<> MediaPlayerPlaybackHandle::setPlaybackSpeed(double speed) {
    m_player.setPlaybackRate(speed);
    co_return;
}

QCoro::Task<> MediaPlayerPlaybackHandle::dispose() {
    m_player.stop();
    // The player lets go of the file before it is deleted.
    m_player.setSource(QUrl());
    // Emptied before the wait, so that the destructor or a second dispose does not start another
    // deletion.
    if (const auto file = std::exchange(m_file, std::nullopt)) {
        co_await deleteFileIfExists(*file);
    }
}

bool MediaPlayerPlaybackHandle::isPlaying() const {
    return m_player.playbackState() == QMediaPlayer::PlayingState;
}

bool MediaPlayerPlaybackHandle::isCompleted() const {
    return m_player.mediaStatus() == QMediaPlayer::EndOfMedia;
}

// Reports the player's own errors only; a failed download reaches the caller of initialize as an
// exception instead.
bool MediaPlayerPlaybackHandle::hasError() const {
    return m_player.error() != QMediaPlayer::NoError;
}

// Qt gives 0 while the length is not yet known.
std::chrono::milliseconds MediaPlayerPlaybackHandle::duration() const {
    return std::chrono::milliseconds(m_player.duration());
}

std::chrono::milliseconds MediaPlayerPlaybackHandle::position() const {
    return std::chrono::milliseconds(m_player.position());
}

// Reads the shared services once; each link then gets a handle of its own over the same HTTP
// client. Nothing is fetched until initialize.
AudioPlaybackHandleFactory defaultAudioPlaybackHandleFactory(Ref& ref) {
    auto http = ref.read(mediaHttpClientProvider);
    auto folder = ref.read(privateTemporaryFolderProvider);
    auto timers = ref.read(timerFactoryProvider);
    return [http, folder, timers](QUrl link) -> std::shared_ptr<AudioPlaybackHandle> {
        return std::make_shared<MediaPlayerPlaybackHandle>(std::move(link), http, folder, timers);
    };
}

} // namespace ravolin
