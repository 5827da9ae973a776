/*
 * Converts a media link between its JSON object, with "id", "url" and "expiresAt", and the record,
 * and prints it as text.
 */
#include "features/chat/data/media_link.h"

#include "core/json/json_object_reader.h"
#include "features/chat/data/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

MediaLink MediaLink::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    return MediaLink{in.requiredString("id"_L1), in.requiredString("url"_L1), in.requiredTime("expiresAt"_L1)};
}

// Only null or an absent value gives none. An object that lacks a required field still fails in
// fromJson, so a broken link is not mistaken for no link.
std::optional<MediaLink> MediaLink::fromJsonOrNull(const QJsonValue& json) {
    if (json.isNull() || json.isUndefined()) {
        return std::nullopt;
    }
    return fromJson(jsonToObject(json, "link"_L1));
}

void MediaLink::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("url"_L1, url);
    writer.field("expiresAt"_L1, expiresAt);
    writer.endObject();
}

QString MediaLink::toString() const {
    return RecordText("MediaLink"_L1).field("id"_L1, id).field("url"_L1, url).field("expiresAt"_L1, expiresAt).text();
}

} // namespace ravolin
