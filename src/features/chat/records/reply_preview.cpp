/*
 * Builds the short copy of an answered message that a reply carries, either from the message
 * itself or from JSON, and writes it back. The order of the members in toJson matters:
 * replyJsonPrefix rebuilds the start of that text by hand, so the two must change together.
 */
#include "features/chat/records/reply_preview.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"
#include "features/chat/records/chat_message.h"

namespace ravolin {

using namespace Qt::StringLiterals;

ReplyPreview ReplyPreview::fromMessage(const ChatMessage& message) {
    ReplyPreview reply;
    // A message that has no id yet gives an empty id, not a failure.
    reply.id = message.id.value_or(QString());
    reply.senderId = message.senderId;
    reply.text = message.text;
    for (const ChatMedia& item : message.media) {
        // Kind and name are all that is kept of an attachment; its other data stays with the
        // message.
        reply.media << ReplyMediaRef{item.kind, item.name};
    }
    reply.deleted = message.deleted;
    return reply;
}

template <typename Object>
ReplyPreview ReplyPreview::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    ReplyPreview reply;
    reply.id = in.requiredString("id"_L1);
    reply.senderId = in.optionalInt("senderId"_L1);
    reply.text = in.optionalString("text"_L1);
    reply.media = ReplyMediaRef::listFromJson(in.listOrEmpty("media"_L1));
    reply.deleted = in.flag("deleted"_L1);
    return reply;
}

template <typename Value>
std::optional<ReplyPreview> ReplyPreview::fromJsonOrNull(const Value& json) {
    if (json.isNull() || json.isUndefined()) {
        return std::nullopt;
    }
    return fromJson(jsonToObject(json, "replyTo"_L1));
}

void ReplyPreview::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.fieldIfPresent("senderId"_L1, senderId);
    writer.fieldIfPresent("text"_L1, text);
    // An empty list leaves the key out, and listOrEmpty in fromJson turns the missing key back
    // into an empty list.
    if (!media.isEmpty()) {
        writer.key("media"_L1);
        writeMediaRefs(writer, media);
    }
    writer.field("deleted"_L1, deleted);
    writer.endObject();
}

QString replyJsonPrefix(const QString& messageId) {
    // For the id m1 this gives {"id":"m1", and the closing quote keeps it from matching m12. The
    // comma can be relied on because toJson writes "deleted" for every reply, so a member follows
    // the id.
    return "{\"id\":"_L1 + JsonWriter::quoted(messageId) + u',';
}

QString ReplyPreview::toString() const {
    return RecordText("ReplyPreview"_L1)
        .field("id"_L1, id)
        .field("senderId"_L1, senderId)
        .field("text"_L1, text)
        .field("media"_L1, media)
        .field("deleted"_L1, deleted)
        .text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template ReplyPreview ReplyPreview::fromJson(const QJsonObject&);
template ReplyPreview ReplyPreview::fromJson(const JsonTapeObject&);
template std::optional<ReplyPreview> ReplyPreview::fromJsonOrNull(const QJsonValue&);
template std::optional<ReplyPreview> ReplyPreview::fromJsonOrNull(const JsonTapeValue&);

} // namespace ravolin
