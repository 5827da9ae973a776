/*
 * Turns the server's JSON for one-to-one calls into records, and records into text. The ids are
 * read strictly here, while readCallCourse() fills in the fields shared with group calls.
 */
#include "features/calls/direct_call.h"

#include "core/json/json_object_reader.h"
#include "core/util/date_time_parse.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

QString callTimeText(const std::optional<QDateTime>& time) {
    // Converting to UTC gives one instant one text whatever its offset: 14:30 at UTC+2 becomes
    // 12:30:00.000Z.
    return time ? time->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

std::optional<QDateTime> callTimeOf(const QJsonValue& value) {
    // A value that is not a string gives none instead of failing, so a missing time does not
    // reject the record.
    return value.isString() ? tryParseDateTime(value.toString()) : std::nullopt;
}

DirectCall DirectCall::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    DirectCall call;
    call.id = in.requiredString("id"_L1);
    call.roomId = in.requiredInt("roomId"_L1);
    call.callerId = in.requiredInt("callerId"_L1);
    call.calleeId = in.requiredInt("calleeId"_L1);
    // Runs after the required keys, so a bad id is reported ahead of a bad "durationS".
    readCallCourse(json, call);
    return call;
}

DirectCall DirectCall::fromCallField(const QJsonObject& body) {
    return fromJson(JsonObjectReader(body).requiredObject("call"_L1));
}

QString DirectCall::toString() const {
    return RecordText("DirectCall"_L1)
        .field("id"_L1, id)
        .field("roomId"_L1, roomId)
        .field("callerId"_L1, callerId)
        .field("calleeId"_L1, calleeId)
        .field("kind"_L1, kind)
        .field("state"_L1, state)
        .field("endReason"_L1, endReason)
        .field("createdAt"_L1, callTimeText(createdAt))
        .field("answeredAt"_L1, callTimeText(answeredAt))
        .field("durationS"_L1, durationS)
        .text();
}

DirectCallResponse DirectCallResponse::fromJson(const QJsonObject& body) {
    // "ice" sits beside "call" in the body, not inside it. The call is read first, so a bad call
    // fails before the servers are looked at.
    return DirectCallResponse{DirectCall::fromCallField(body), IceConfig::fromJsonOrNull(body.value("ice"_L1))};
}

QString DirectCallResponse::toString() const {
    return RecordText("DirectCallResponse"_L1).field("call"_L1, call).field("ice"_L1, ice).text();
}

} // namespace ravolin
