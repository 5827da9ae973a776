#pragma once

#include "core/json/json_object_reader.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace ravolin {

enum class ChatKind { direct, group };
enum class MessageKind { text, system };
enum class ChatMediaKind { image, video, audio, file };
enum class MemberRole { owner, admin, member };
enum class BlockedBy { me, them };
enum class MessageStatus { pending, sent, failed };
enum class ChatConnectionState { offline, connecting, online };

// Text forms for logs and tests: the enum's name, a dot and the value ("ChatKind.group").
QString toString(ChatKind value);
QString toString(MessageKind value);
QString toString(ChatMediaKind value);
QString toString(MemberRole value);
QString toString(BlockedBy value);
QString toString(MessageStatus value);
QString toString(ChatConnectionState value);

// Wire forms: upper-case names, except the blocked side, which travels in lower case.
QString wireName(ChatKind value);
QString wireName(MessageKind value);
QString wireName(ChatMediaKind value);
QString wireName(MemberRole value);
QString wireName(BlockedBy value);

// Readers of the wire forms, over a QJsonValue or a JsonTapeValue. They never fail: an
// unknown value (or a value that is not a text) gives the enum's default.
template <typename Value>
ChatKind chatKindFromWire(const Value& value) {
    return jsonStringIs(value, QLatin1StringView("GROUP")) ? ChatKind::group : ChatKind::direct;
}

template <typename Value>
MessageKind messageKindFromWire(const Value& value) {
    return jsonStringIs(value, QLatin1StringView("SYSTEM")) ? MessageKind::system : MessageKind::text;
}

template <typename Value>
ChatMediaKind chatMediaKindFromWire(const Value& value) {
    if (jsonStringIs(value, QLatin1StringView("IMAGE"))) {
        return ChatMediaKind::image;
    }
    if (jsonStringIs(value, QLatin1StringView("VIDEO"))) {
        return ChatMediaKind::video;
    }
    if (jsonStringIs(value, QLatin1StringView("AUDIO"))) {
        return ChatMediaKind::audio;
    }
    return ChatMediaKind::file;
}

// Null (or a missing value) gives none; "OWNER" and "ADMIN" by name; any other value
// gives member.
template <typename Value>
std::optional<MemberRole> memberRoleFromWire(const Value& value) {
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    if (jsonStringIs(value, QLatin1StringView("OWNER"))) {
        return MemberRole::owner;
    }
    if (jsonStringIs(value, QLatin1StringView("ADMIN"))) {
        return MemberRole::admin;
    }
    return MemberRole::member;
}

template <typename Value>
std::optional<BlockedBy> blockedByFromWire(const Value& value) {
    if (jsonStringIs(value, QLatin1StringView("me"))) {
        return BlockedBy::me;
    }
    if (jsonStringIs(value, QLatin1StringView("them"))) {
        return BlockedBy::them;
    }
    return std::nullopt;
}

// The status of a stored row: exactly one of the three names, anything else fails.
MessageStatus messageStatusFromWire(QByteArrayView value);

} // namespace ravolin
