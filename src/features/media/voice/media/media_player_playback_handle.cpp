/*
 * Plays a local file with QMediaPlayer and turns the player's status signals into one load result
 * that can be awaited. initialize sets up m_loaded and then the source, and onStatusChanged
 * settles it. The player's signals all end in changed, after which a listener reads the getters
 * for the new state.
 */
#include "features/media/voice/media/media_player_playback_handle.h"

#include "core/async/until.h"

namespace ravolin {

MediaPlayerPlaybackHandle::MediaPlayerPlaybackHandle(QString file, std::shared_ptr<TimerFactory> timers)
    : m_file(std::move(file)), m_timers(std::move(timers)) {
    // The player does not own the output; m_output is declared before m_player and so outlives it.
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPlayerPlaybackHandle::onStatusChanged);
    connect(&m_player, &QMediaPlayer::errorOccurred, this, &MediaPlayerPlaybackHandle::onStatusChanged);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &AudioPlaybackHandle::changed);
    connect(&m_player, &QMediaPlayer::positionChanged, this, &AudioPlaybackHandle::changed);
    connect(&m_player, &QMediaPlayer::durationChanged, this, &AudioPlaybackHandle::changed);
}

MediaPlayerPlaybackHandle::~MediaPlayerPlaybackHandle() {
    m_player.stop();
}

void MediaPlayerPlaybackHandle::onStatusChanged() {
    if (m_loaded) {
        // The error is looked at first, so a player with both an error and a loaded status counts
        // as failed.
        if (m_player.error() != QMediaPlayer::NoError || m_player.mediaStatus() == QMediaPlayer::InvalidMedia) {
            m_loaded->completeError(std::make_exception_ptr(VoicePlaybackError(QStringLiteral("the audio does not play"))));
        } else if (m_player.mediaStatus() == QMediaPlayer::LoadedMedia) {
            m_loaded->complete();
        }
    }
    emit changed();
}

QCoro::Task<> MediaPlayerPlaybackHandle::initialize() {
    // Must exist before setSource, which may already report a status during the call.
    m_loaded.emplace();
    const SharedFuture<void> loaded = m_loaded->future();
    m_player.setSource(QUrl::fromLocalFile(m_file));
    // Looks at the status once by hand, in case it has settled already.
    onStatusChanged();
    try {
        co_await m_lifetime.guard(withTimeout(loaded, kLoadLimit, *m_timers));
    } catch (const TimedOut&) {
        throw VoicePlaybackError(QStringLiteral("the audio did not load in time"));
    }
}

// Completes without waiting: the player has been asked to play, and isPlaying tells when it does.
QCoro::Task<> MediaPlayerPlaybackHandle::play() {
    m_player.play();
    co_return;
}

QCoro::Task<> MediaPlayerPlaybackHandle::pause() {
    m_player.pause();
    co_return;
}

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
    // An empty source makes the player let go of the file.
    m_player.setSource(QUrl());
    co_return;
}

bool MediaPlayerPlaybackHandle::isPlaying() const {
    return m_player.playbackState() == QMediaPlayer::PlayingState;
}

// At the end the playback state is merely stopped; the media status tells this from a stop by
// hand.
bool MediaPlayerPlaybackHandle::isCompleted() const {
    return m_player.mediaStatus() == QMediaPlayer::EndOfMedia;
}

bool MediaPlayerPlaybackHandle::hasError() const {
    return m_player.error() != QMediaPlayer::NoError;
}

std::chrono::milliseconds MediaPlayerPlaybackHandle::duration() const {
    return std::chrono::milliseconds(m_player.duration());
}

std::chrono::milliseconds MediaPlayerPlaybackHandle::position() const {
    return std::chrono::milliseconds(m_player.position());
}

} // namespace ravolin
