/*
 * Links a voice message to the player in both directions: the player's state becomes what the
 * bubble shows, and the bubble's taps become calls on the player. The constructor, both setters
 * and the player's changed signal lead to rebuild, which hands the bubble a new state and new
 * actions together. Without a player or a voice attachment, rebuild falls back to the local
 * recording and empty actions.
 */
#include "features/chat/ui/voice_message_player_view.h"

#include "core/async/detach.h"
#include "features/media/voice/voice_attachment.h"
#include "features/media/voice/voice_player_controller.h"

#include <QHBoxLayout>

namespace ravolin {

VoiceBubbleState voiceBubbleStateOf(const VoicePlayerController& player, const ChatMessage& message) {
    const auto attachment = voiceAttachmentOf(message);
    VoiceBubbleState state;
    if (!attachment) {
        return state;
    }
    const bool current = player.mediaId() == attachment->id;
    state.id = attachment->id;
    state.waveform = attachment->waveform;
    state.durationMs = attachment->durationMs.value_or(0);
    // A message that is not current keeps the defaults: progress 0, all flags false, no position
    // and no speed.
    if (current) {
        state.progress = player.progress();
        // Position 0 is left out so that the bubble goes on showing the length: a 9000 ms message
        // shows 9000 at the start and 400 once 400 ms have played.
        if (player.position() > std::chrono::milliseconds(0)) {
            state.positionMs = player.position().count();
        }
        state.playing = player.isPlaying();
        state.loading = player.isLoading();
        state.failed = player.hasFailed();
        state.speed = player.speed();
    }
    return state;
}

VoiceBubbleState localVoiceBubbleStateOf(const ChatMessage& message) {
    VoiceBubbleState state;
    if (const auto recording = localVoiceAttachmentOf(message)) {
        state.id = QStringLiteral("local-") + message.clientId;
        state.waveform = recording->waveform;
        state.durationMs = recording->durationMs.value_or(0);
    }
    return state;
}

VoiceBubbleActions voiceBubbleActionsOf(VoicePlayerController& player, const ChatMessage& message) {
    // The actions can outlive the player; the pointer then turns null and a late tap does nothing.
    QPointer<VoicePlayerController> target(&player);
    // toggle and seek hold their own copy of the message, so a new message needs new actions,
    // which rebuild supplies.
    return VoiceBubbleActions{
        .toggle =
            [target, message] {
                if (target) {
                    detach(target->toggle(message), QStringLiteral("voice: message not played"));
                }
            },
        .seek =
            [target, message](double fraction) {
                if (target) {
                    detach(target->seek(message, fraction), QStringLiteral("voice: message not played"));
                }
            },
        .cycleSpeed =
            [target] {
                if (target) {
                    detach(target->cycleSpeed(), QStringLiteral("voice: speed not changed"));
                }
            },
    };
}

VoiceMessagePlayerView::VoiceMessagePlayerView(ChatMessage message, VoicePlayerController* player, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bubble = new VoiceMessageBubble(this);
    layout->addWidget(m_bubble);
    // Comes last because it runs the first rebuild, which needs the bubble.
    setPlayer(player);
}

void VoiceMessagePlayerView::setMessage(ChatMessage message) {
    m_message = std::move(message);
    rebuild();
}

void VoiceMessagePlayerView::setPlayer(VoicePlayerController* player) {
    // Drops the old connection and empties the stored handle in one step; otherwise the view would
    // go on reacting to the former player.
    QObject::disconnect(std::exchange(m_listener, {}));
    m_player = player;
    if (player) {
        m_listener = connect(player, &VoicePlayerController::changed, this, &VoiceMessagePlayerView::onPlayerChanged);
    }
    rebuild();
}

void VoiceMessagePlayerView::onPlayerChanged() {
    const auto attachment = voiceAttachmentOf(m_message);
    const bool currentNow = m_player && attachment && m_player->mediaId() == attachment->id;
    // When the player moves from message A to B, A's view rebuilds because it was current and
    // returns to rest, B's because it is current now, and the others do nothing.
    if (m_wasCurrent || currentNow) {
        rebuild();
    }
}

void VoiceMessagePlayerView::rebuild() {
    ++m_rebuilds;
    const auto attachment = voiceAttachmentOf(m_message);
    if (!m_player || !attachment) {
        m_wasCurrent = false;
        m_bubble->setState(localVoiceBubbleStateOf(m_message), {});
        return;
    }
    // Remembered for the next change, when the player may already have moved to another message.
    m_wasCurrent = m_player->mediaId() == attachment->id;
    m_bubble->setState(voiceBubbleStateOf(*m_player, m_message), voiceBubbleActionsOf(*m_player, m_message));
}

} // namespace ravolin
