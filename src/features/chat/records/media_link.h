#pragma once

#include "core/json/json_writer.h"
#include "core/json/timestamp.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace ravolin {

// A stored image or file reference: its signed link and when the link stops working.
// The avatar record of users, peers, members and rooms.
struct MediaLink {
    QString id;
    QString url;
    Timestamp expiresAt;

    template <typename Object>
    static MediaLink fromJson(const Object& json);
    // A null or a missing value gives none; anything but an object fails.
    template <typename Value>
    static std::optional<MediaLink> fromJsonOrNull(const Value& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const MediaLink&) const = default;
};

} // namespace ravolin
