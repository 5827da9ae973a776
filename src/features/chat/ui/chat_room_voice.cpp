#include "features/chat/ui/chat_room_voice.h"

#include "core/async/detach.h"
#include "features/media/voice/voice_attachment.h"

namespace ravolin {

ChatRoomVoice::ChatRoomVoice(Collaborators collaborators) {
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
    if (m_screen) {
        m_screen->removeEventFilter(this);
    }
    m_player->dispose();
    disconnect(m_recorder.get(), nullptr, this, nullptr);
    m_recorder->dispose();
}

void ChatRoomVoice::stopMedia() {
    detach(m_player->pauseOnBackground(), QStringLiteral("voice: player not paused"));
    detach(m_recorder->onAppPaused(), QStringLiteral("voice: recording not interrupted"));
}

void ChatRoomVoice::stopMediaWith(std::shared_ptr<AppLifecycle> lifecycle, QWidget* screen) {
    if (m_lifecycle) {
        disconnect(m_lifecycle.get(), nullptr, this, nullptr);
    }
    m_lifecycle = std::move(lifecycle);
    if (m_lifecycle) {
        connect(m_lifecycle.get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
            if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden) {
                stopMedia();
            }
        });
    }
    if (m_screen) {
        m_screen->removeEventFilter(this);
    }
    m_screen = screen;
    if (screen) {
        screen->installEventFilter(this);
    }
}

bool ChatRoomVoice::eventFilter(QObject* watched, QEvent* event) {
    // A hide that is not spontaneous: the page went out of sight within the app, not the
    // window being minimised, which the lifecycle reports.
    if (watched == m_screen && event->type() == QEvent::Hide && !event->spontaneous()) {
        stopMedia();
    }
    return QObject::eventFilter(watched, event);
}

void ChatRoomVoice::setCallActive(bool active) {
    const bool started = active && !m_callActive;
    m_callActive = active;
    if (started) {
        stopMedia();
    }
}

void ChatRoomVoice::onMessagesReloaded(const QList<ChatMessage>& messages) {
    const auto& current = m_player->message();
    if (!current) {
        return;
    }
    const auto same = std::find_if(messages.begin(), messages.end(),
                                   [&current](const ChatMessage& message) { return message.clientId == current->clientId; });
    if (same == messages.end()) {
        return;
    }
    const auto attachment = voiceAttachmentOf(*same);
    if (!attachment || attachment->id != m_player->mediaId()) {
        detach(m_player->stop(), QStringLiteral("voice: player not stopped"));
    }
}

} // namespace ravolin
