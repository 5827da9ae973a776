/*
 * Reads, writes and prints the last message of a room. fromJson serves both JSON views with one
 * body, and toJson writes the same keys that fromJson reads, so the two have to change together.
 * toString is a separate text form that is not read back here.
 */
#include "features/chat/data/last_message_preview.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// The definition lives in this source file, so only the Object types instantiated at its end can
// be linked; another JSON view needs its own line there.
template <typename Object>
LastMessagePreview LastMessagePreview::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    LastMessagePreview preview;
    // The seq, sender and creation time are required, and a body without one of them fails as a
    // whole.
    preview.seq = in.requiredInt("seq"_L1);
    preview.senderId = in.requiredInt("senderId"_L1);
    preview.kind = messageKindFromWire(in.value("kind"_L1));
    preview.system = SystemEvent::fromJsonOrNull(in.value("system"_L1));
    preview.text = in.optionalString("text"_L1);
    preview.media = ReplyMediaRef::listFromJson(in.listOrEmpty("media"_L1));
    preview.deleted = in.flag("deleted"_L1);
    preview.createdAt = in.requiredTime("createdAt"_L1);
    return preview;
}

void LastMessagePreview::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("seq"_L1, seq);
    writer.field("senderId"_L1, senderId);
    writer.field("kind"_L1, wireName(kind));
    // The key is left out when there is no event; on reading, the absent value goes to
    // fromJsonOrNull.
    if (system) {
        writer.key("system"_L1);
        system->toJson(writer);
    }
    writer.field("text"_L1, text);
    writer.key("media"_L1);
    writeMediaRefs(writer, media);
    writer.field("deleted"_L1, deleted);
    writer.field("createdAt"_L1, createdAt);
    writer.endObject();
}

QString LastMessagePreview::toString() const {
    return RecordText("LastMessagePreview"_L1)
        .field("seq"_L1, seq)
        .field("senderId"_L1, senderId)
        .field("kind"_L1, kind)
        .field("system"_L1, system)
        .field("text"_L1, text)
        .field("media"_L1, media)
        .field("deleted"_L1, deleted)
        .field("createdAt"_L1, createdAt)
        .text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template LastMessagePreview LastMessagePreview::fromJson(const QJsonObject&);
template LastMessagePreview LastMessagePreview::fromJson(const JsonTapeObject&);

} // namespace ravolin
