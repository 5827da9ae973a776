/*
 * Reads, writes and prints signed links with their expiry. Owners with an optional link call
 * fromJsonOrNull, which settles the absent case and hands a real object on to fromJson.
 */
#include "features/chat/records/media_link.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

template <typename Object>
MediaLink MediaLink::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    // The values are set by position in the order of the struct's fields; id and url are both
    // texts, so swapping them would still compile.
    return MediaLink{in.requiredString("id"_L1), in.requiredString("url"_L1), in.requiredTime("expiresAt"_L1)};
}

template <typename Value>
std::optional<MediaLink> MediaLink::fromJsonOrNull(const Value& json) {
    // Both checks are needed: a key holding null gives a null value, while a missing key gives an
    // undefined one.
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

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template MediaLink MediaLink::fromJson(const QJsonObject&);
template MediaLink MediaLink::fromJson(const JsonTapeObject&);
template std::optional<MediaLink> MediaLink::fromJsonOrNull(const QJsonValue&);
template std::optional<MediaLink> MediaLink::fromJsonOrNull(const JsonTapeValue&);

} // namespace ravolin
