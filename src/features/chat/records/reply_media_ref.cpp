/*
 * Reads and writes the kind and name of attachments, singly or as a list. listFromJson passes each
 * element through fromJson, and writeMediaRefs does the reverse through toJson, so the form of one
 * element is settled in those two methods.
 */
#include "features/chat/records/reply_media_ref.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

template <typename Object>
ReplyMediaRef ReplyMediaRef::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    return ReplyMediaRef{chatMediaKindFromWire(in.value("kind"_L1)), in.optionalString("name"_L1)};
}

template <typename Array>
QList<ReplyMediaRef> ReplyMediaRef::listFromJson(const Array& json) {
    QList<ReplyMediaRef> refs;
    refs.reserve(json.size());
    for (const auto& element : json) {
        // An element that is not an object fails the whole list instead of being skipped.
        refs << fromJson(jsonToObject(element, "media"_L1));
    }
    return refs;
}

void ReplyMediaRef::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("kind"_L1, wireName(kind));
    writer.fieldIfPresent("name"_L1, name);
    writer.endObject();
}

// Writes just the array, [] for an empty list; the caller writes the key before it, as
// ReplyPreview::toJson does.
void writeMediaRefs(JsonWriter& writer, const QList<ReplyMediaRef>& refs) {
    writer.beginArray();
    for (const ReplyMediaRef& ref : refs) {
        ref.toJson(writer);
    }
    writer.endArray();
}

QString ReplyMediaRef::toString() const {
    return RecordText("ReplyMediaRef"_L1).field("kind"_L1, kind).field("name"_L1, name).text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template ReplyMediaRef ReplyMediaRef::fromJson(const QJsonObject&);
template ReplyMediaRef ReplyMediaRef::fromJson(const JsonTapeObject&);
template QList<ReplyMediaRef> ReplyMediaRef::listFromJson(const QJsonArray&);
template QList<ReplyMediaRef> ReplyMediaRef::listFromJson(const JsonTapeArray&);

} // namespace ravolin
