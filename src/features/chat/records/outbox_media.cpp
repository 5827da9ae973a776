/*
 * Reads, writes and prints the attachments of unsent messages, so that upload progress can be kept
 * in stored text. The local file's members and the upload state share one flat JSON object, so
 * their key names must not collide. Ids that are absent stay out of the JSON, and isUploaded then
 * shows after reading what is still to be uploaded.
 */
#include "features/chat/records/outbox_media.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

template <typename Object>
OutboxMedia OutboxMedia::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    OutboxMedia media;
    // The prepared file reads its members from this same object, not from a nested one.
    media.file = PreparedAttachment::fromStoredJson(json);
    media.mediaId = in.optionalString("mediaId"_L1);
    media.thumbId = in.optionalString("thumbId"_L1);
    // Pairs with toJson, which leaves the count out when it is zero: 2 is stored as 2, and 0 comes
    // back from the missing key.
    media.failures = in.optionalInt("failures"_L1).value_or(0);
    return media;
}

template <typename Array>
QList<OutboxMedia> OutboxMedia::listFromJson(const Array& json) {
    QList<OutboxMedia> list;
    list.reserve(json.size());
    for (const auto& element : json) {
        // One element that is not an object fails the whole list.
        list << fromJson(jsonToObject(element, "media"_L1));
    }
    return list;
}

void OutboxMedia::toJson(JsonWriter& writer) const {
    writer.beginObject();
    // Called between beginObject and endObject because it adds members to the object already open.
    file.writeStoredMembers(writer);
    writer.fieldIfPresent("mediaId"_L1, mediaId);
    writer.fieldIfPresent("thumbId"_L1, thumbId);
    if (failures > 0) {
        writer.field("failures"_L1, failures);
    }
    writer.endObject();
}

void writeOutboxMediaList(JsonWriter& writer, const QList<OutboxMedia>& media) {
    writer.beginArray();
    for (const OutboxMedia& item : media) {
        item.toJson(writer);
    }
    writer.endArray();
}

QString OutboxMedia::toString() const {
    return RecordText("OutboxMedia"_L1)
        .field("file"_L1, file)
        .field("mediaId"_L1, mediaId)
        .field("thumbId"_L1, thumbId)
        .field("failures"_L1, failures)
        .text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template OutboxMedia OutboxMedia::fromJson(const QJsonObject&);
template OutboxMedia OutboxMedia::fromJson(const JsonTapeObject&);
template QList<OutboxMedia> OutboxMedia::listFromJson(const QJsonArray&);
template QList<OutboxMedia> OutboxMedia::listFromJson(const JsonTapeArray&);

} // namespace ravolin
