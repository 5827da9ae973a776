#pragma once

#include "features/chat/records/chat_message.h"
#include "features/chat/ui/voice_message_bubble.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace ravolin {

class VoicePlayerController;

// What the bubble of message shows for the room's player: the player's progress,
// position, flags and speed when the message's voice attachment is the current one,
// else its length at rest.
VoiceBubbleState voiceBubbleStateOf(const VoicePlayerController& player, const ChatMessage& message);

// The bubble of a voice message still on its way: its recording's length and waveform
// under the id "local-" + its client id, with nothing to play. An empty state when the
// message holds no recording.
VoiceBubbleState localVoiceBubbleStateOf(const ChatMessage& message);

// The bubble's actions on the room's player, started without waiting.
VoiceBubbleActions voiceBubbleActionsOf(VoicePlayerController& player, const ChatMessage& message);

// A voice message bound to the room's player (one still on its way shows its recording
// without actions). It listens to the player for as long as it
// lives (moving its listener when given another player), and rebuilds on a change only
// when its message was the current one at its last build or is the current one now: one
// change of the player rebuilds at most the two bubbles concerned.
class VoiceMessagePlayerView final : public QWidget {
    Q_OBJECT
public:
    VoiceMessagePlayerView(ChatMessage message, VoicePlayerController* player, QWidget* parent = nullptr);

    const ChatMessage& message() const { return m_message; }
    void setMessage(ChatMessage message);
    void setPlayer(VoicePlayerController* player);
    void setColors(const VoiceBubbleColors& colors) { m_bubble->setColors(colors); }

    VoiceMessageBubble* bubble() const { return m_bubble; }
    int rebuildCount() const { return m_rebuilds; }

private:
    void onPlayerChanged();
    void rebuild();

    ChatMessage m_message;
    QPointer<VoicePlayerController> m_player;
    QMetaObject::Connection m_listener;
    VoiceMessageBubble* m_bubble;
    bool m_wasCurrent = false;
    int m_rebuilds = 0;
};

} // namespace ravolin
