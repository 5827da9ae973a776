#pragma once

#include "features/chat/records/chat_message.h"

#include <QList>
#include <optional>

namespace ravolin {

// The voice attachment of a message: its only attachment, when the message is not
// deleted and that attachment is audio.
std::optional<ChatMedia> voiceAttachmentOf(const ChatMessage& message);

// The recording of a voice message still on its way (pending or failed): its only
// outbox attachment, when the message is not deleted and that attachment is audio.
std::optional<PreparedAttachment> localVoiceAttachmentOf(const ChatMessage& message);

// Whether message shows as a voice message: a sent one, or one on its way.
bool showsVoiceBubble(const ChatMessage& message);

// The voice message to play after message (found by client id) in messages: the first
// later one that is sent, not deleted and holds a voice attachment. None when there is
// none, or when message is not in the list.
std::optional<ChatMessage> nextVoiceMessageAfter(const QList<ChatMessage>& messages, const ChatMessage& message);

} // namespace ravolin
