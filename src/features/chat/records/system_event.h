#pragma once

#include "core/json/json_writer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

// The call part of a system message; the calls feature turns it into its one-line text.
struct CallEventSummary {
    QString id;
    QString kind = QStringLiteral("VOICE");
    QString endReason;
    qint64 durationS = 0;
    bool group = false;
    qint64 people = 0;

    template <typename Object>
    static CallEventSummary fromJson(const Object& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const CallEventSummary&) const = default;
};

// The payload of a system message: what happened ("created", "added", "left", "call",
// ...), who did it and whom it is about.
struct SystemEvent {
    QString type;
    qint64 actor = 0;
    QList<qint64> targets;
    std::optional<CallEventSummary> call;

    template <typename Object>
    static SystemEvent fromJson(const Object& json);
    // An object gives the event; null or a missing value gives none; anything else fails.
    template <typename Value>
    static std::optional<SystemEvent> fromJsonOrNull(const Value& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const SystemEvent&) const = default;
};

} // namespace ravolin
