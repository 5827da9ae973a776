/*
 * Plays one voice message at a time and moves on to the next when it ends. play releases the old
 * handle, refreshes the links, loads a new handle and starts it; the handle's changed signal then
 * leads to onHandleChanged and, at the end, to onCompleted. The methods share m_handle, m_message
 * and the loading and failed flags. As they wait between steps, play, stop and dispose raise
 * m_generation, and a step holding an older number gives up without touching the newer state.
 */
#include "features/media/voice/voice_player_controller.h"

#include "core/async/detach.h"
#include "core/util/log.h"
#include "features/media/voice/voice_attachment.h"

#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

using namespace std::chrono;

const QString kNotLoaded = QStringLiteral("voice message not loaded");

std::optional<QString> voiceUrlOf(const ChatMessage& message) {
    const auto attachment = voiceAttachmentOf(message);
    return attachment ? std::optional<QString>(attachment->url) : std::nullopt;
}

} // namespace

VoicePlayerController::VoicePlayerController(Collaborators collaborators) : m_c(std::move(collaborators)) {}

VoicePlayerController::~VoicePlayerController() {
    dispose();
}

// Silent once disposal has begun, so listeners hear nothing from a controller that is going away.
void VoicePlayerController::notify() {
    if (!m_disposed) {
        emit changed();
    }
}

// Detaches the current handle and disposes it. A QCoro task starts running when called, so the
// listener is disconnected and m_handle is null before the caller's next line, even if the caller
// awaits the task later.
QCoro::Task<> VoicePlayerController::releaseHandle() {
    QObject::disconnect(std::exchange(m_handleListener, {}));
    const auto handle = std::exchange(m_handle, nullptr);
    if (handle) {
        co_await handle->dispose();
    }
}

// Creates and initialises a handle without storing it in m_handle. A null result means that
// loading failed and was logged, and play may then try fresh links; only the end of the
// controller's lifetime is thrown on.
QCoro::Task<std::shared_ptr<AudioPlaybackHandle>> VoicePlayerController::loadHandle(ChatMessage message) {
    std::shared_ptr<AudioPlaybackHandle> handle;
    std::exception_ptr failure;
    try {
        const auto attachment = voiceAttachmentOf(message);
        if (!attachment) {
            throw StateError(QStringLiteral("the message holds no voice attachment"));
        }
        const QUrl link(attachment->url, QUrl::StrictMode);
        // A link without a scheme is refused here, before a handle is created for it.
        if (!link.isValid() || link.isRelative()) {
            throw FormatError(QStringLiteral("the voice attachment's url does not parse"));
        }
        handle = m_c.handleFactory(link);
        co_await m_lifetime.guard(handle->initialize());
    } catch (const LifetimeEnded&) {
        // The handle is known only to this call, so it has to be released here. It can't be
        // awaited inside a catch block and is therefore detached.
        if (handle) {
            detach(handle->dispose(), QStringLiteral("voice: player not released"));
        }
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(kNotLoaded, failure);
        if (handle) {
            detach(handle->dispose(), QStringLiteral("voice: player not released"));
        }
        co_return std::shared_ptr<AudioPlaybackHandle>();
    }
    co_return handle;
}

// A failed refresh is logged and gives none, the same as a refresh that finds nothing.
QCoro::Task<std::optional<ChatMessage>> VoicePlayerController::refreshedLinks(ChatMessage message) {
    std::optional<ChatMessage> fresh;
    try {
        fresh = co_await m_lifetime.guard(m_c.refreshLinks(message));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(kNotLoaded, std::current_exception());
    }
    co_return fresh;
}

// Waits for a step already started on a handle and tells whether it succeeded. A failure marks the
// message as failed only while the generation still holds; the result is false either way, so
// callers check for staleness themselves before going on.
QCoro::Task<bool> VoicePlayerController::onHandle(std::shared_ptr<AudioPlaybackHandle> handle, QCoro::Task<> step,
                                                  int generation) {
    std::exception_ptr failure;
    try {
        co_await m_lifetime.guard(std::move(step));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !stale(generation)) {
        onPlaybackError(handle, failure);
    }
    co_return !failure;
}

// Loads message and plays it from start, replacing whatever was loaded or loading. The new state
// is set and announced before the first wait, so the loading state shows at once.
QCoro::Task<> VoicePlayerController::play(ChatMessage message, milliseconds start) {
    const int generation = ++m_generation;
    // Has to come before the state below is set: from here on the old handle's signals no longer
    // reach the controller.
    auto released = releaseHandle();
    const auto attachment = voiceAttachmentOf(message);
    m_message = message;
    m_mediaId = attachment ? std::optional<QString>(attachment->id) : std::nullopt;
    m_loading = true;
    m_failed = false;
    notify();
    co_await m_lifetime.guard(std::move(released));

    ChatMessage current = message;
    try {
        current = co_await m_lifetime.guard(m_c.ensureFreshLinks(message));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // The links as they are may still work; a dead one is refreshed below.
        logFailure(kNotLoaded, std::current_exception());
    }
    if (stale(generation)) {
        co_return;
    }
    auto handle = co_await loadHandle(current);
    if (!handle && !stale(generation)) {
        const auto fresh = co_await refreshedLinks(current);
        // One retry, and only when the refresh brought another url, as the same one has just
        // failed.
        if (!stale(generation) && fresh && voiceUrlOf(*fresh) != voiceUrlOf(current)) {
            handle = co_await loadHandle(*fresh);
            current = *fresh;
        }
    }
    // A newer call took over while this one was loading. The handle was never stored in m_handle,
    // so it is released here.
    if (stale(generation)) {
        if (handle) {
            detach(handle->dispose(), QStringLiteral("voice: player not released"));
        }
        co_return;
    }
    m_loading = false;
    if (!handle) {
        m_failed = true;
        notify();
        co_return;
    }
    m_handle = handle;
    // Keeps the message with the links that worked, which duration and onCompleted read from now
    // on.
    m_message = current;
    m_completionHandled = false;
    m_handleListener = connect(handle.get(), &AudioPlaybackHandle::changed, this, &VoicePlayerController::onHandleChanged);
    // The speed chosen earlier is applied to each new handle before it seeks or plays.
    bool ready = co_await onHandle(handle, handle->setPlaybackSpeed(m_speed), generation);
    if (stale(generation)) {
        co_return;
    }
    if (ready && start > milliseconds(0)) {
        ready = co_await onHandle(handle, handle->seekTo(start), generation);
        if (stale(generation)) {
            co_return;
        }
    }
    // When the app went to the background or a recording began during loading, the message stays
    // loaded but paused until toggle or seek clears the hold.
    if (ready && !m_holdPlayback) {
        co_await onHandle(handle, handle->play(), generation);
        if (stale(generation)) {
            co_return;
        }
    }
    notify();
}

void VoicePlayerController::onHandleChanged() {
    if (!m_handle) {
        return;
    }
    if (m_handle->hasError() && !m_failed) {
        m_failed = true;
    }
    // The handle may report changes repeatedly while completed; the flag lets only the first one
    // move on to the next message.
    if (m_handle->isCompleted() && !m_completionHandled) {
        m_completionHandled = true;
        // This runs up to its first wait at once and may already empty m_handle, so the handle
        // isn't used after this line.
        detach(onCompleted(), QStringLiteral("voice: next message not played"));
    }
    notify();
}

QCoro::Task<> VoicePlayerController::onCompleted() {
    if (m_disposed) {
        co_return;
    }
    const auto next = m_message ? m_c.nextVoiceMessage(*m_message) : std::nullopt;
    if (!next || !voiceAttachmentOf(*next)) {
        co_await stop();
    } else {
        // The next message starts from its beginning, as no start position is passed.
        co_await play(*next);
    }
}

QCoro::Task<> VoicePlayerController::stop() {
    // Makes a play that is still loading give up and release its own handle.
    ++m_generation;
    auto released = releaseHandle();
    m_mediaId.reset();
    m_message.reset();
    m_loading = false;
    m_failed = false;
    notify();
    co_await m_lifetime.guard(std::move(released));
}

// Pauses or resumes the loaded message, or plays another one. A message that failed is loaded
// anew, and one still loading is left to finish. During a recording the press does nothing.
QCoro::Task<> VoicePlayerController::toggle(ChatMessage message) {
    const auto attachment = voiceAttachmentOf(message);
    if (!attachment || m_recordingActive) {
        co_return;
    }
    m_holdPlayback = false;
    if (isCurrent(*attachment) && m_handle && !m_failed) {
        const auto handle = m_handle;
        if (handle->isPlaying()) {
            co_await onHandle(handle, handle->pause(), m_generation);
        } else {
            // A finished message starts again from its beginning.
            const bool rewound =
                !handle->isCompleted() || co_await onHandle(handle, handle->seekTo(milliseconds(0)), m_generation);
            // When the rewind fails, onHandle has already dealt with the error and playback isn't
            // started.
            if (rewound) {
                co_await onHandle(handle, handle->play(), m_generation);
            }
        }
        notify();
    } else if (!isCurrent(*attachment) || !m_loading) {
        co_await play(message);
    }
}

QCoro::Task<> VoicePlayerController::seek(ChatMessage message, double fraction) {
    const auto attachment = voiceAttachmentOf(message);
    if (!attachment || m_recordingActive) {
        co_return;
    }
    m_holdPlayback = false;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (isCurrent(*attachment) && m_handle && !m_failed) {
        const auto handle = m_handle;
        // A fraction of 0.25 in a message of 8000 ms seeks to 2000 ms.
        const milliseconds target(std::llround(double(duration().count()) * fraction));
        co_await onHandle(handle, handle->seekTo(target), m_generation);
        notify();
    } else if (!(isCurrent(*attachment) && m_loading)) {
        // Nothing is loaded for this message yet, so the position comes from the length in its
        // attachment; without one, playback starts at zero.
        co_await play(message, milliseconds(std::llround(double(attachment->durationMs.value_or(0)) * fraction)));
    }
}

QCoro::Task<> VoicePlayerController::cycleSpeed() {
    const auto* at = std::find(std::begin(kSpeeds), std::end(kSpeeds), m_speed);
    // The remainder wraps the last speed round to the first: with three speeds, index 2 gives (2 +
    // 1) % 3 = 0. A speed not in the list also gives the first.
    m_speed = at == std::end(kSpeeds) ? kSpeeds[0] : kSpeeds[(at - std::begin(kSpeeds) + 1) % std::size(kSpeeds)];
    notify();
    if (const auto handle = m_handle) {
        co_await onHandle(handle, handle->setPlaybackSpeed(m_speed), m_generation);
        notify();
    }
}

QCoro::Task<> VoicePlayerController::pauseOnBackground() {
    // Set even when nothing is playing, so that a message still loading doesn't start on its own
    // once it is ready.
    m_holdPlayback = true;
    if (const auto handle = m_handle; handle && handle->isPlaying()) {
        co_await onHandle(handle, handle->pause(), m_generation);
    }
    notify();
}

void VoicePlayerController::setRecordingActive(bool active) {
    if (active == m_recordingActive) {
        return;
    }
    m_recordingActive = active;
    // The end of a recording doesn't resume playback; the user has to press play or seek.
    if (active) {
        detach(pauseOnBackground(), QStringLiteral("voice: player not paused"));
    }
}

void VoicePlayerController::onPlaybackError(const std::shared_ptr<AudioPlaybackHandle>& handle,
                                            const std::exception_ptr& error) {
    logFailure(QStringLiteral("voice message stopped playing"), error);
    // A late error from a handle already replaced is logged but doesn't mark the current message
    // as failed.
    if (handle == m_handle && !m_disposed) {
        m_failed = true;
    }
}

// Can be called more than once, as the destructor calls it too. The flag is set first, which
// silences notify for everything after it.
void VoicePlayerController::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    ++m_generation;
    // The release doesn't run under m_lifetime, so the cut below doesn't end it. After its wait it
    // uses only its local handle and can finish after the controller is gone.
    detach(releaseHandle(), QStringLiteral("voice: player not released"));
    m_lifetime.cut();
}

bool VoicePlayerController::isPlaying() const {
    return m_handle && m_handle->isPlaying();
}

milliseconds VoicePlayerController::position() const {
    return m_handle ? m_handle->position() : milliseconds(0);
}

// Prefers the length reported by the player and falls back on the one in the message, which covers
// the time while it loads. Zero means neither is known.
milliseconds VoicePlayerController::duration() const {
    if (m_handle && m_handle->duration() > milliseconds(0)) {
        return m_handle->duration();
    }
    const auto attachment = m_message ? voiceAttachmentOf(*m_message) : std::nullopt;
    return milliseconds(attachment ? attachment->durationMs.value_or(0) : 0);
}

double VoicePlayerController::progress() const {
    const milliseconds length = duration();
    // Avoids dividing by zero when no length is known. Otherwise 3000 ms of 12000 ms gives 0.25,
    // and the clamp holds a position past the end at 1.
    if (length < milliseconds(1)) {
        return 0;
    }
    return std::clamp(double(position().count()) / double(length.count()), 0.0, 1.0);
}

} // namespace ravolin
