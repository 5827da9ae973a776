#pragma once

#include "features/calls/call_enums.h"
#include "features/calls/ice_config.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// A text read as a time (none when it does not parse); any other value is none.
std::optional<QDateTime> callTimeOf(const QJsonValue& value);

// The server's record of a one-to-one call.
struct DirectCall {
    QString id;
    qint64 roomId = 0;
    qint64 callerId = 0;
    qint64 calleeId = 0;
    CallKind kind = CallKind::voice;
    CallState state = CallState::ended;
    std::optional<CallEndReason> endReason;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> answeredAt;
    qint64 durationS = 0;

    // Fails with FormatError (naming the key) when a key that must be a text or a number is not.
    static DirectCall fromJson(const QJsonObject& json);
    // The record under "call", which must be an object.
    static DirectCall fromCallField(const QJsonObject& body);

    QString toString() const;
    bool operator==(const DirectCall&) const = default;
};

// What starting, fetching and answering a call answer: the call and its ICE servers.
struct DirectCallResponse {
    DirectCall call;
    std::optional<IceConfig> ice;

    static DirectCallResponse fromJson(const QJsonObject& body);

    QString toString() const;
};

} // namespace ravolin
