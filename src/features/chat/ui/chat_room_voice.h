#pragma once

#include "features/media/voice/voice_player_controller.h"
#include "features/media/voice/voice_recorder_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

namespace ravolin {

// The voice recorder and the voice player of one chat room screen, made together and
// kept in step: a held or hands-free recording pauses playback, stopping the screen's
// media pauses playback and interrupts the recording, and the player stops when its
// message loses its voice attachment. Disposed with the screen: the player first, then
// the recorder, whose recording is cancelled and deleted.
class ChatRoomVoice final : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        VoiceRecorderController::Collaborators recorder;
        AudioPlaybackHandleFactory handleFactory;
        std::function<QCoro::Task<ChatMessage>(ChatMessage)> ensureFreshLinks;
        std::function<QCoro::Task<std::optional<ChatMessage>>(ChatMessage)> refreshLinks;
        // The room's loaded messages, oldest first, where the next voice message is found.
        std::function<QList<ChatMessage>()> messages;
    };

    explicit ChatRoomVoice(Collaborators collaborators);
    ~ChatRoomVoice() override;

    VoiceRecorderController& recorder() { return *m_recorder; }
    VoicePlayerController& player() { return *m_player; }

    // The app went to the background, another screen covers the room, a call started or
    // the media viewer opened.
    void stopMedia();

    // The room's messages were loaded again: a current message now without its voice
    // attachment (deleted, or changed) stops the player.
    void onMessagesReloaded(const QList<ChatMessage>& messages);

private:
    std::unique_ptr<VoicePlayerController> m_player;
    std::unique_ptr<VoiceRecorderController> m_recorder;
};

} // namespace ravolin
