/*
 * Builds chat messages from the server's JSON, copies them with new media, and gives their
 * earliest media expiry and a text form. Parsing goes through one JsonObjectReader, which
 * separates the required fields from the optional ones.
 */
#include "features/chat/data/chat_message.h"

#include "core/json/json_object_reader.h"
#include "features/chat/data/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// The room comes from the caller, not from the JSON, so the caller must know which room the object
// belongs to. outboxMedia isn't read and keeps its default.
ChatMessage ChatMessage::fromJson(const QJsonObject& json, qint64 roomId) {
    const JsonObjectReader in(json);
    ChatMessage message;
    message.id = in.requiredString("id"_L1);
    message.roomId = roomId;
    message.seq = in.requiredInt("seq"_L1);
    message.senderId = in.requiredInt("senderId"_L1);
    message.clientId = in.requiredString("clientId"_L1);
    message.kind = messageKindFromWire(in.value("kind"_L1));
    message.system = SystemEvent::fromJsonOrNull(in.value("system"_L1));
    message.text = in.optionalString("text"_L1);
    message.media = ChatMedia::listFromJson(in.listOrEmpty("media"_L1));
    message.replyTo = ReplyPreview::fromJsonOrNull(in.value("replyTo"_L1));
    const QJsonArray mentions = in.listOrEmpty("mentions"_L1);
    message.mentions.reserve(mentions.size());
    for (const QJsonValue& mention : mentions) {
        message.mentions << jsonToInt(mention, "mentions"_L1);
    }
    message.deleted = in.flag("deleted"_L1);
    message.createdAt = in.requiredTime("createdAt"_L1);
    // The status isn't read from the JSON either: what the server delivers counts as sent.
    message.status = MessageStatus::sent;
    return message;
}

// The fresh list replaces the old one whole, with no merging by item; this message stays
// unchanged.
ChatMessage ChatMessage::withMedia(QList<ChatMedia> fresh) const {
    ChatMessage copy = *this;
    copy.media = std::move(fresh);
    return copy;
}

// The first item to expire decides for the message: expiries of 10:05 and 10:02 give 10:02. A
// message without media gives none.
std::optional<Timestamp> ChatMessage::earliestMediaExpiry() const {
    std::optional<Timestamp> earliest;
    for (const ChatMedia& item : media) {
        if (!earliest || item.expiresAt < *earliest) {
            earliest = item.expiresAt;
        }
    }
    return earliest;
}

QString ChatMessage::toString() const {
    return RecordText("ChatMessage"_L1)
        .field("id"_L1, id)
        .field("roomId"_L1, roomId)
        .field("seq"_L1, seq)
        .field("senderId"_L1, senderId)
        .field("clientId"_L1, clientId)
        .field("kind"_L1, kind)
        .field("system"_L1, system)
        .field("text"_L1, text)
        .field("replyTo"_L1, replyTo)
        .field("mentions"_L1, mentions)
        .field("media"_L1, media)
        .field("outboxMedia"_L1, outboxMedia)
        .field("deleted"_L1, deleted)
        .field("createdAt"_L1, createdAt)
        .field("status"_L1, status)
        .text();
}

} // namespace ravolin
