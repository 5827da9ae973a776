#include "features/calls/call_kit/call_push.h"

#include "core/util/record_text.h"

#include <QVariant>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The whole number a value stands for, whether it came as a number or as a text.
std::optional<qint64> wholeNumberOf(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 number = value.toVariant().toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<QString> nonEmptyText(const QJsonValue& value) {
    return value.isString() && !value.toString().isEmpty() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The value under key, or under fallback when key is missing.
QJsonValue valueOr(const QJsonObject& payload, QLatin1StringView key, QLatin1StringView fallback) {
    return payload.contains(key) ? payload.value(key) : payload.value(fallback);
}

} // namespace

std::optional<DirectCallPush> DirectCallPush::fromPayload(const QJsonObject& payload) {
    if (payload.value("type"_L1) != "call"_L1) {
        return std::nullopt;
    }
    const std::optional<QString> callId = nonEmptyText(payload.value("callId"_L1));
    const std::optional<qint64> roomId = wholeNumberOf(payload.value("roomId"_L1));
    const std::optional<qint64> callerId = wholeNumberOf(payload.value("callerId"_L1));
    if (!callId || !roomId || !callerId) {
        return std::nullopt;
    }
    const QJsonValue name = payload.value("callerName"_L1);
    const CallPeer caller{*callerId, name.isString() ? std::optional<QString>(name.toString()) : std::nullopt,
                          nonEmptyText(payload.value("avatarUrl"_L1)), false};
    return DirectCallPush{*callId, *roomId, callKindOf(payload.value("kind"_L1)), caller};
}

QString DirectCallPush::toString() const {
    return RecordText("DirectCallPush"_L1)
        .field("callId"_L1, callId)
        .field("roomId"_L1, roomId)
        .field("kind"_L1, kind)
        .field("caller"_L1, caller)
        .text();
}

std::optional<GroupCallPush> GroupCallPush::fromPayload(const QJsonObject& payload) {
    if (payload.value("type"_L1) != "group_call"_L1) {
        return std::nullopt;
    }
    const std::optional<QString> callId = nonEmptyText(payload.value("callId"_L1));
    const std::optional<qint64> roomId = wholeNumberOf(payload.value("roomId"_L1));
    const std::optional<qint64> starterId = wholeNumberOf(valueOr(payload, "starterId"_L1, "callerId"_L1));
    if (!callId || !roomId || !starterId) {
        return std::nullopt;
    }
    return GroupCallPush{*callId,
                         *roomId,
                         callKindOf(payload.value("kind"_L1)),
                         *starterId,
                         nonEmptyText(payload.value("starterName"_L1)),
                         nonEmptyText(valueOr(payload, "groupName"_L1, "callerName"_L1)),
                         nonEmptyText(payload.value("avatarUrl"_L1))};
}

QString GroupCallPush::toString() const {
    return RecordText("GroupCallPush"_L1)
        .field("callId"_L1, callId)
        .field("roomId"_L1, roomId)
        .field("kind"_L1, kind)
        .field("starterId"_L1, starterId)
        .field("starterName"_L1, starterName)
        .field("groupName"_L1, groupName)
        .field("avatarUrl"_L1, avatarUrl)
        .text();
}

std::optional<QString> callCancelIdOf(const QJsonObject& payload) {
    return payload.value("type"_L1) == "call_cancel"_L1 ? nonEmptyText(payload.value("callId"_L1)) : std::nullopt;
}

void callPushInBackground(const QJsonObject&) {}

} // namespace ravolin
