/*
 * Reads and writes a prepared attachment as stored JSON, rewrites its file paths and sorts it by
 * kind. fromStoredJson and writeStoredMembers share their key names, so a key renamed in one must
 * be renamed in the other. The waveform travels as base64 text, and one that does not decode
 * becomes absent, which lacksVoiceWaveform then reports for audio.
 */
#include "features/chat/records/prepared_attachment.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"
#include "features/chat/records/waveform.h"

namespace ravolin {

using namespace Qt::StringLiterals;

template <typename Object>
PreparedAttachment PreparedAttachment::fromStoredJson(const Object& json) {
    const JsonObjectReader in(json);
    PreparedAttachment file;
    file.kind = chatMediaKindFromWire(in.value("kind"_L1));
    file.path = in.requiredString("path"_L1);
    file.mime = in.requiredString("mime"_L1);
    file.size = in.requiredInt("size"_L1);
    file.width = in.optionalInt("width"_L1);
    file.height = in.optionalInt("height"_L1);
    file.durationMs = in.optionalInt("durationMs"_L1);
    file.name = in.optionalString("name"_L1);
    file.thumbPath = in.optionalString("thumbPath"_L1);
    file.thumbSize = in.optionalInt("thumbSize"_L1);
    file.thumbWidth = in.optionalInt("thumbWidth"_L1);
    file.thumbHeight = in.optionalInt("thumbHeight"_L1);
    // A missing or damaged waveform gives none here, so it does not keep the rest of the record
    // from loading.
    file.waveform = decodeWaveform(in.value("waveform"_L1));
    return file;
}

void PreparedAttachment::toStoredJson(JsonWriter& writer) const {
    writer.beginObject();
    writeStoredMembers(writer);
    writer.endObject();
}

// Writes bare members without braces, so the caller must have an object open, as toStoredJson
// does.
void PreparedAttachment::writeStoredMembers(JsonWriter& writer) const {
    writer.field("kind"_L1, wireName(kind));
    writer.field("path"_L1, path);
    writer.field("mime"_L1, mime);
    writer.field("size"_L1, size);
    writer.fieldIfPresent("width"_L1, width);
    writer.fieldIfPresent("height"_L1, height);
    writer.fieldIfPresent("durationMs"_L1, durationMs);
    writer.fieldIfPresent("name"_L1, name);
    writer.fieldIfPresent("thumbPath"_L1, thumbPath);
    writer.fieldIfPresent("thumbSize"_L1, thumbSize);
    writer.fieldIfPresent("thumbWidth"_L1, thumbWidth);
    writer.fieldIfPresent("thumbHeight"_L1, thumbHeight);
    // The length is not checked on writing. A waveform of 63 bytes is written, but reads back as
    // none; lacksVoiceWaveform gives the same answer for both.
    if (waveform) {
        writer.field("waveform"_L1, encodeWaveform(*waveform));
    }
}

PreparedAttachment PreparedAttachment::withPaths(const std::function<QString(const QString&)>& mapping) const {
    // Starting from a full copy carries over every member that is not a path.
    PreparedAttachment mapped = *this;
    mapped.path = mapping(path);
    // mapping is not called for an absent thumbnail, so it needs no case for one.
    if (thumbPath) {
        mapped.thumbPath = mapping(*thumbPath);
    }
    return mapped;
}

QString PreparedAttachment::toString() const {
    return RecordText("PreparedAttachment"_L1)
        .field("kind"_L1, kind)
        .field("path"_L1, path)
        .field("mime"_L1, mime)
        .field("size"_L1, size)
        .field("width"_L1, width)
        .field("height"_L1, height)
        .field("durationMs"_L1, durationMs)
        .field("name"_L1, name)
        .field("thumbPath"_L1, thumbPath)
        .field("thumbSize"_L1, thumbSize)
        .field("thumbWidth"_L1, thumbWidth)
        .field("thumbHeight"_L1, thumbHeight)
        .field("waveform"_L1, waveform)
        .text();
}

bool isFileAttachment(const PreparedAttachment& file) {
    return file.kind == ChatMediaKind::file;
}

bool isAudioAttachment(const PreparedAttachment& file) {
    return file.kind == ChatMediaKind::audio;
}

bool lacksVoiceWaveform(const PreparedAttachment& file) {
    // Audio with 64 bytes gives false, audio with 63 bytes or none gives true, and an image gives
    // false whatever it holds. The test for presence must stay before size().
    return isAudioAttachment(file) && (!file.waveform || file.waveform->size() != kWaveformLength);
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template PreparedAttachment PreparedAttachment::fromStoredJson(const QJsonObject&);
// The template's body is in this source file, so a further JSON view needs its own line here or
// its callers will not link.
template PreparedAttachment PreparedAttachment::fromStoredJson(const JsonTapeObject&);

} // namespace ravolin
