/*
 * Converts system messages, and the call summary that some of them hold, between JSON and records.
 * SystemEvent reads its type and actor as required members, while CallEventSummary has a default
 * for each of its members, so a sparse call still loads. fromJsonOrNull is the entry for a value
 * that may be absent and hands a present one to fromJson, which in turn reads the nested call.
 */
#include "features/chat/records/system_event.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

template <typename Object>
CallEventSummary CallEventSummary::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    CallEventSummary call;
    call.id = in.optionalString("id"_L1).value_or(QString());
    // The same default as the member's initializer in the struct; keep the two alike.
    call.kind = in.optionalString("kind"_L1).value_or(QStringLiteral("VOICE"));
    call.endReason = in.optionalString("endReason"_L1).value_or(QString());
    call.durationS = in.optionalInt("durationS"_L1).value_or(0);
    const auto group = in.value("group"_L1);
    // Only a real JSON boolean counts: true gives true, while 1 or "true" gives false without
    // failing.
    call.group = group.isBool() && group.toBool();
    call.people = in.optionalInt("people"_L1).value_or(0);
    return call;
}

void CallEventSummary::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("kind"_L1, kind);
    writer.field("endReason"_L1, endReason);
    writer.field("durationS"_L1, durationS);
    // The count of people goes out only with a group call. A call with group false and people 3
    // therefore reads back with people 0 and no longer equals the original.
    if (group) {
        writer.field("group"_L1, true);
        writer.field("people"_L1, people);
    }
    writer.endObject();
}

QString CallEventSummary::toString() const {
    return RecordText("CallEventSummary"_L1)
        .field("id"_L1, id)
        .field("kind"_L1, kind)
        .field("endReason"_L1, endReason)
        .field("durationS"_L1, durationS)
        .field("group"_L1, group)
        .field("people"_L1, people)
        .text();
}

template <typename Object>
SystemEvent SystemEvent::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    SystemEvent event;
    event.type = in.requiredString("type"_L1);
    event.actor = in.requiredInt("actor"_L1);
    const auto targets = in.listOrEmpty("targets"_L1);
    event.targets.reserve(targets.size());
    for (const auto& target : targets) {
        // The key name is passed along with each element, since the element itself does not know
        // which list it came from.
        event.targets << jsonToInt(target, "targets"_L1);
    }
    // A call that is missing or not an object is passed over and the event loads without it,
    // unlike the system value itself, which fromJsonOrNull refuses when it is neither an object
    // nor absent.
    if (const auto call = in.value("call"_L1); call.isObject()) {
        event.call = CallEventSummary::fromJson(call.toObject());
    }
    return event;
}

template <typename Value>
std::optional<SystemEvent> SystemEvent::fromJsonOrNull(const Value& json) {
    if (json.isNull() || json.isUndefined()) {
        return std::nullopt;
    }
    return fromJson(jsonToObject(json, "system"_L1));
}

void SystemEvent::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("type"_L1, type);
    writer.field("actor"_L1, actor);
    // The targets are written even when there are none, as [], whereas an absent call leaves no
    // key at all.
    writer.key("targets"_L1);
    writer.beginArray();
    for (qint64 target : targets) {
        writer.value(target);
    }
    writer.endArray();
    if (call) {
        writer.key("call"_L1);
        call->toJson(writer);
    }
    writer.endObject();
}

QString SystemEvent::toString() const {
    return RecordText("SystemEvent"_L1)
        .field("type"_L1, type)
        .field("actor"_L1, actor)
        .field("targets"_L1, targets)
        .field("call"_L1, call)
        .text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template CallEventSummary CallEventSummary::fromJson(const QJsonObject&);
template CallEventSummary CallEventSummary::fromJson(const JsonTapeObject&);
template SystemEvent SystemEvent::fromJson(const QJsonObject&);
template SystemEvent SystemEvent::fromJson(const JsonTapeObject&);
template std::optional<SystemEvent> SystemEvent::fromJsonOrNull(const QJsonValue&);
template std::optional<SystemEvent> SystemEvent::fromJsonOrNull(const JsonTapeValue&);

} // namespace ravolin
