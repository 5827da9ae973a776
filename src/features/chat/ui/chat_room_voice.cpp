/*
 * Joins player and recorder in one direction: every recorder change is turned into a
 * recording-active flag for the player, while reloaded messages are matched by client id against
 * what the player holds.
 */
#include "features/chat/ui/chat_room_voice.h"

#include "core/async/detach.h"
#include "features/media/voice/voice_attachment.h"

namespace ravolin {

ChatRoomVoice::ChatRoomVoice(Collaborators collaborators) {
    // Copied so the lambda can outlive this constructor; it fetches the list at each call, so the
    // search for a next message sees later reloads.
    auto messages = collaborators.messages;
    m_player = std::make_unique<VoicePlayerController>(VoicePlayerController::Collaborators{
        std::move(collaborators.handleFactory),
        std::move(collaborators.ensureFreshLinks),
        std::move(collaborators.refreshLinks),
        [messages](const ChatMessage& message) { return nextVoiceMessageAfter(messages(), message); },
    });
    m_recorder = std::make_unique<VoiceRecorderController>(std::move(collaborators.recorder));
    connect(m_recorder.get(), &VoiceRecorderController::changed, this, [this] {
        const VoiceRecordState state = m_recorder->state();
        m_player->setRecordingActive(state == VoiceRecordState::holding || state == VoiceRecordState::locked);
    });
}

ChatRoomVoice::~ChatRoomVoice() {
    m_player->dispose();
    // Cut before the recorder is disposed, so that a change it signals meanwhile cannot reach the
    // already disposed player.
    disconnect(m_recorder.get(), nullptr, this, nullptr);
    m_recorder->dispose();
}

void ChatRoomVoice::stopMedia() {
    detach(m_player->pauseOnBackground(), QStringLiteral("voice: player not paused"));
    detach(m_recorder->onAppPaused(), QStringLiteral("voice: recording not interrupted"));
}

void ChatRoomVoice::onMessagesReloaded(const QList<ChatMessage>& messages) {
    const auto& current = m_player->message();
    if (!current) {
        return;
    }
    const auto same = std::find_if(messages.begin(), messages.end(),
                                   [&current](const ChatMessage& message) { return message.clientId == current->clientId; });
    // Absence from the loaded list doesn't count as deletion, so playback goes on.
    if (same == messages.end()) {
        return;
    }
    const auto attachment = voiceAttachmentOf(*same);
    // A different attachment id under the same client id also stops playback.
    if (!attachment || attachment->id != m_player->mediaId()) {
        detach(m_player->stop(), QStringLiteral("voice: player not stopped"));
    }
}

} // namespace ravolin
