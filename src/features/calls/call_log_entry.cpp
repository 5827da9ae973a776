#include "features/calls/call_log_entry.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// "OUTGOING" is outgoing; any other value, also none, is incoming.
CallDirection directionOf(const QJsonValue& value) {
    return value == QJsonValue("OUTGOING"_L1) ? CallDirection::outgoing : CallDirection::incoming;
}

// The "url" of an avatar object; none for a missing or null avatar.
std::optional<QString> avatarUrlOf(const JsonObjectReader<QJsonObject>& in) {
    const std::optional<QJsonObject> avatar = in.optionalObject("avatar"_L1);
    return avatar ? JsonObjectReader(*avatar).optionalString("url"_L1) : std::nullopt;
}

CallPeer peerOf(const QJsonObject& json) {
    const JsonObjectReader in(json);
    CallPeer peer;
    peer.userId = in.requiredInt("id"_L1);
    peer.displayName = in.optionalString("displayName"_L1);
    peer.avatarUrl = avatarUrlOf(in);
    peer.deleted = in.flag("deleted"_L1);
    return peer;
}

CallLogGroup groupOf(const QJsonObject& json) {
    const JsonObjectReader in(json);
    return CallLogGroup{in.requiredInt("id"_L1), in.optionalString("name"_L1), avatarUrlOf(in)};
}

} // namespace

QString CallLogGroup::toString() const {
    return RecordText("CallLogGroup"_L1).field("id"_L1, id).field("name"_L1, name).field("avatarUrl"_L1, avatarUrl).text();
}

bool DirectCallLogEntry::isMissed() const {
    return direction == CallDirection::incoming &&
           (call.endReason == CallEndReason::missed || call.endReason == CallEndReason::cancelled ||
            call.endReason == CallEndReason::busy);
}

QString DirectCallLogEntry::toString() const {
    return RecordText("DirectCallLogEntry"_L1).field("call"_L1, call).field("direction"_L1, direction).field("peer"_L1, peer).text();
}

QString GroupCallLogEntry::toString() const {
    return RecordText("GroupCallLogEntry"_L1)
        .field("call"_L1, call)
        .field("direction"_L1, direction)
        .field("group"_L1, group)
        .field("missed"_L1, missed)
        .text();
}

QString callLogEntryId(const CallLogEntry& entry) {
    return std::visit([](const auto& e) { return e.call.id; }, entry);
}

CallKind callLogEntryKind(const CallLogEntry& entry) {
    return std::visit([](const auto& e) { return e.call.kind; }, entry);
}

std::optional<QDateTime> callLogEntryCreatedAt(const CallLogEntry& entry) {
    return std::visit([](const auto& e) { return e.call.createdAt; }, entry);
}

std::optional<CallLogEntry> callLogEntryFromJson(const QJsonObject& item) {
    const JsonObjectReader in(item);
    const std::optional<QString> type = in.optionalString("type"_L1);
    const CallDirection direction = directionOf(in.value("direction"_L1));
    if (!type || *type == "DIRECT"_L1) {
        return DirectCallLogEntry{DirectCall::fromJson(item), direction, peerOf(in.requiredObject("peer"_L1))};
    }
    if (*type == "GROUP"_L1) {
        return GroupCallLogEntry{GroupCall::fromJson(item), direction, groupOf(in.requiredObject("group"_L1)),
                                 in.flag("missed"_L1)};
    }
    return std::nullopt;
}

QString toString(const CallLogEntry& entry) {
    return std::visit([](const auto& e) { return e.toString(); }, entry);
}

} // namespace ravolin
