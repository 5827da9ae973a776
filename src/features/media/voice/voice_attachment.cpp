/*
 * Tells voice messages from other chat messages and finds the one to play next. Both attachment
 * readers demand exactly one attachment, so a message with audio among other media is no voice
 * message. The bubble check accepts either reader, while the search for the next message accepts
 * only uploaded audio.
 */
#include "features/media/voice/voice_attachment.h"

namespace ravolin {

std::optional<ChatMedia> voiceAttachmentOf(const ChatMessage& message) {
    if (message.deleted || message.media.size() != 1 || message.media.first().kind != ChatMediaKind::audio) {
        return std::nullopt;
    }
    return message.media.first();
}

std::optional<PreparedAttachment> localVoiceAttachmentOf(const ChatMessage& message) {
    if (message.deleted || message.outboxMedia.size() != 1 || !isAudioAttachment(message.outboxMedia.first().file)) {
        return std::nullopt;
    }
    return message.outboxMedia.first().file;
}

bool showsVoiceBubble(const ChatMessage& message) {
    return voiceAttachmentOf(message) || localVoiceAttachmentOf(message);
}

std::optional<ChatMessage> nextVoiceMessageAfter(const QList<ChatMessage>& messages, const ChatMessage& message) {
    const auto at = std::find_if(messages.begin(), messages.end(),
                                 [&message](const ChatMessage& item) { return item.clientId == message.clientId; });
    if (at == messages.end()) {
        return std::nullopt;
    }
    // The search starts behind the given message and skips those that don't qualify, so text
    // between two voice messages doesn't end the run.
    const auto next = std::find_if(at + 1, messages.end(), [](const ChatMessage& item) {
        return item.status == MessageStatus::sent && voiceAttachmentOf(item).has_value();
    });
    return next == messages.end() ? std::nullopt : std::optional<ChatMessage>(*next);
}

} // namespace ravolin
