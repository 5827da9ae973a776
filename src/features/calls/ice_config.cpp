/*
 * Turns the ICE part of a call's JSON into an IceConfig and prints one as text. An absent value
 * ends in fromJsonOrNull; the rest goes to fromJson, which fails as soon as a key has the wrong
 * type.
 */
#include "features/calls/ice_config.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

IceConfig IceConfig::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    IceConfig config;
    for (const QJsonValue url : in.listOrEmpty("urls"_L1)) {
        if (!url.isString()) {
            failJsonRead("urls"_L1, "not a list of texts");
        }
        config.urls << url.toString();
    }
    config.username = in.requiredString("username"_L1);
    config.credential = in.requiredString("credential"_L1);
    // Negated, so that a missing or unknown policy falls to the stricter choice, relay only.
    config.relayOnly = !jsonStringIs(in.value("policy"_L1), "all"_L1);
    // The number is not kept; the read is there for its type check.
    in.optionalInt("ttl"_L1);
    return config;
}

std::optional<IceConfig> IceConfig::fromJsonOrNull(const QJsonValue& json) {
    if (json.isUndefined() || json.isNull()) {
        return std::nullopt;
    }
    return fromJson(jsonToObject(json, "ice"_L1));
}

QString IceConfig::toString() const {
    return RecordText("IceConfig"_L1)
        .field("urls"_L1, QList<QString>(urls))
        .field("username"_L1, username)
        .field("credential"_L1, QStringLiteral("<hidden>"))
        .field("relayOnly"_L1, relayOnly)
        .text();
}

} // namespace ravolin
