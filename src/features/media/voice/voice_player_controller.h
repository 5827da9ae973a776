#pragma once

#include "core/async/lifetime.h"
#include "features/chat/records/chat_message.h"
#include "features/media/voice/audio_playback_handle.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// The one voice player of a chat room: plays one voice message at a time (loading it
// over its media link, refreshed once when it has gone stale), pauses, seeks, cycles the
// speed, and at the end of a message goes on with the room's next voice message. Every
// play, stop and dispose starts a new generation; a step that finds its generation
// overtaken after a wait drops what it got. UI thread only; changed() tells of every change.
class VoicePlayerController final : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        AudioPlaybackHandleFactory handleFactory;
        // The message with its links renewed when they expire within 60 s.
        std::function<QCoro::Task<ChatMessage>(ChatMessage)> ensureFreshLinks;
        // The message with fresh links, at most every 300 s per message; none otherwise.
        std::function<QCoro::Task<std::optional<ChatMessage>>(ChatMessage)> refreshLinks;
        // The voice message to play after one ends.
        std::function<std::optional<ChatMessage>(const ChatMessage&)> nextVoiceMessage;
    };

    // The speeds that cycleSpeed steps through, in order.
    static constexpr double kSpeeds[] = {1.0, 1.5, 2.0};

    explicit VoicePlayerController(Collaborators collaborators);
    ~VoicePlayerController() override;

    QCoro::Task<> play(ChatMessage message, std::chrono::milliseconds start = std::chrono::milliseconds(0));
    QCoro::Task<> toggle(ChatMessage message);
    // Seeks to fraction (0 to 1) of the message's length.
    QCoro::Task<> seek(ChatMessage message, double fraction);
    QCoro::Task<> cycleSpeed();
    QCoro::Task<> stop();
    // Pauses, and keeps a load that completes meanwhile from starting to play.
    QCoro::Task<> pauseOnBackground();
    void setRecordingActive(bool active);
    void dispose();

    bool isPlaying() const;
    std::chrono::milliseconds position() const;
    // The loaded audio's length, else the length the message gives.
    std::chrono::milliseconds duration() const;
    // 0 to 1.
    double progress() const;
    const std::optional<ChatMessage>& message() const { return m_message; }
    // The id of the current message's voice attachment.
    const std::optional<QString>& mediaId() const { return m_mediaId; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    double speed() const { return m_speed; }
    bool hasHandle() const { return m_handle != nullptr; }

signals:
    void changed();

private:
    void notify();
    bool stale(int generation) const { return generation != m_generation; }
    // Lets go of the handle: its listener now, its disposal in the returned task.
    QCoro::Task<> releaseHandle();
    QCoro::Task<std::shared_ptr<AudioPlaybackHandle>> loadHandle(ChatMessage message);
    QCoro::Task<std::optional<ChatMessage>> refreshedLinks(ChatMessage message);
    // Awaits step of handle: true when it worked. A failure goes to onPlaybackError
    // unless generation has been overtaken.
    QCoro::Task<bool> onHandle(std::shared_ptr<AudioPlaybackHandle> handle, QCoro::Task<> step, int generation);
    void onHandleChanged();
    QCoro::Task<> onCompleted();
    void onPlaybackError(const std::shared_ptr<AudioPlaybackHandle>& handle, const std::exception_ptr& error);
    bool isCurrent(const ChatMedia& attachment) const { return m_mediaId == attachment.id; }

    Collaborators m_c;
    std::shared_ptr<AudioPlaybackHandle> m_handle;
    QMetaObject::Connection m_handleListener;
    std::optional<ChatMessage> m_message;
    std::optional<QString> m_mediaId;
    bool m_loading = false;
    bool m_failed = false;
    // The end of the current handle was acted on.
    bool m_completionHandled = false;
    double m_speed = 1.0;
    int m_generation = 0;
    // Set by a pause for the background: a load that completes does not start playing.
    bool m_holdPlayback = false;
    bool m_recordingActive = false;
    bool m_disposed = false;
    Lifetime m_lifetime;
};

} // namespace ravolin
