/*
 * Reads, writes and prints the attachments of sent messages. A list is read element by element
 * through fromJson, and writeChatMediaList writes it back through toJson in the same order.
 * Optional members are left out of the JSON when absent instead of being written as null. The
 * waveform is kept as raw bytes in the record and as base64 text in the JSON, with the conversion
 * done by the waveform helpers.
 */
#include "features/chat/records/chat_media.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"
#include "features/chat/records/waveform.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// The body is not in the header, so it links only for the types instantiated at the end of the
// file; another JSON view needs its own lines there.
template <typename Object>
ChatMedia ChatMedia::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    ChatMedia media;
    media.id = in.requiredString("id"_L1);
    // An unknown or missing kind becomes file, so a new kind from the server does not make the
    // attachment unreadable.
    media.kind = chatMediaKindFromWire(in.value("kind"_L1));
    media.url = in.requiredString("url"_L1);
    media.thumbUrl = in.optionalString("thumbUrl"_L1);
    media.width = in.optionalInt("width"_L1);
    media.height = in.optionalInt("height"_L1);
    media.durationMs = in.optionalInt("durationMs"_L1);
    media.name = in.optionalString("name"_L1);
    media.size = in.requiredInt("size"_L1);
    media.mime = in.requiredString("mime"_L1);
    media.expiresAt = in.requiredTime("expiresAt"_L1);
    // A waveform that is malformed or has the wrong length becomes none, and the rest of the
    // attachment is still read.
    media.waveform = decodeWaveform(in.value("waveform"_L1));
    return media;
}

template <typename Array>
QList<ChatMedia> ChatMedia::listFromJson(const Array& json) {
    QList<ChatMedia> list;
    list.reserve(json.size());
    for (const auto& element : json) {
        // An element that is not an object fails the whole list; it is not skipped.
        list << fromJson(jsonToObject(element, "media"_L1));
    }
    return list;
}

void ChatMedia::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("kind"_L1, wireName(kind));
    writer.field("url"_L1, url);
    writer.fieldIfPresent("thumbUrl"_L1, thumbUrl);
    writer.fieldIfPresent("width"_L1, width);
    writer.fieldIfPresent("height"_L1, height);
    writer.fieldIfPresent("durationMs"_L1, durationMs);
    writer.fieldIfPresent("name"_L1, name);
    writer.field("size"_L1, size);
    writer.field("mime"_L1, mime);
    writer.field("expiresAt"_L1, expiresAt);
    // The bytes need encoding first, so this member cannot go through fieldIfPresent like the
    // other optional ones.
    if (waveform) {
        writer.field("waveform"_L1, encodeWaveform(*waveform));
    }
    writer.endObject();
}

// An empty list is written as an empty array, not left out.
void writeChatMediaList(JsonWriter& writer, const QList<ChatMedia>& media) {
    writer.beginArray();
    for (const ChatMedia& item : media) {
        item.toJson(writer);
    }
    writer.endArray();
}

QString ChatMedia::toString() const {
    return RecordText("ChatMedia"_L1)
        .field("id"_L1, id)
        .field("kind"_L1, kind)
        .field("url"_L1, url)
        .field("thumbUrl"_L1, thumbUrl)
        .field("width"_L1, width)
        .field("height"_L1, height)
        .field("durationMs"_L1, durationMs)
        .field("name"_L1, name)
        .field("size"_L1, size)
        .field("mime"_L1, mime)
        .field("expiresAt"_L1, expiresAt)
        .field("waveform"_L1, waveform)
        .text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template ChatMedia ChatMedia::fromJson(const QJsonObject&);
template ChatMedia ChatMedia::fromJson(const JsonTapeObject&);
template QList<ChatMedia> ChatMedia::listFromJson(const QJsonArray&);
template QList<ChatMedia> ChatMedia::listFromJson(const JsonTapeArray&);

} // namespace ravolin
