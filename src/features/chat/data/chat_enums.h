#pragma once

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

// Wire forms: upper-case names, except the status and the blocked side, which travel
// in lower case.
QString wireName(ChatKind value);
QString wireName(MessageKind value);
QString wireName(ChatMediaKind value);
QString wireName(MemberRole value);
QString wireName(BlockedBy value);
QString wireName(MessageStatus value);

// Readers of the wire forms. They never fail: an unknown value (or a value that is not a
// text) gives the enum's default, except the status, whose reader fails on anything but
// its three names.
ChatKind chatKindFromWire(const QJsonValue& value);
MessageKind messageKindFromWire(const QJsonValue& value);
ChatMediaKind chatMediaKindFromWire(const QJsonValue& value);
// Null gives none; any text but "OWNER" and "ADMIN" and any other value gives member.
std::optional<MemberRole> memberRoleFromWire(const QJsonValue& value);
std::optional<BlockedBy> blockedByFromWire(const QJsonValue& value);
MessageStatus messageStatusFromWire(const QString& value);

} // namespace ravolin
