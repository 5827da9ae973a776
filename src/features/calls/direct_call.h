#pragma once

#include "core/json/json_object_reader.h"
#include "features/calls/call_enums.h"
#include "features/calls/ice_config.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// A text read as a time (none when it does not parse); any other value is none.
std::optional<QDateTime> callTimeOf(const QJsonValue& value);

// The text form of a call's time in records' text forms: ISO in UTC, or "null".
QString callTimeText(const std::optional<QDateTime>& time);

// Reads what every call record, one-to-one or group, says of its course into record:
// kind, state, end reason, created and answered times and length ("endedAt" is read and
// not kept). Fails with FormatError naming "durationS" when it is not a number.
template <typename Record>
void readCallCourse(const QJsonObject& json, Record& record) {
    using namespace Qt::StringLiterals;
    const JsonObjectReader in(json);
    record.kind = callKindOf(in.value("kind"_L1));
    record.state = callStateOf(in.value("state"_L1));
    record.endReason = callEndReasonOf(in.value("endReason"_L1));
    record.createdAt = callTimeOf(in.value("createdAt"_L1));
    record.answeredAt = callTimeOf(in.value("answeredAt"_L1));
    callTimeOf(in.value("endedAt"_L1));
    record.durationS = in.optionalInt("durationS"_L1).value_or(0);
}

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
