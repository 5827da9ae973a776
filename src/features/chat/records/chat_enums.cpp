/*
 * Maps the chat enums to text in two separate forms: toString for people, wireName for JSON. The
 * wire names are matched again by the FromWire templates in the header, so a name changed on one
 * side must change on the other. Those readers tolerate unknown values, while the reader of a
 * stored message status, defined here, throws.
 */
#include "features/chat/records/chat_enums.h"

#include "core/util/error.h"

namespace ravolin {

// With two values, the test names one and the other is the fallback; a third value added to the
// enum would print as direct until this line is changed.
QString toString(ChatKind value) {
    return value == ChatKind::group ? QStringLiteral("ChatKind.group") : QStringLiteral("ChatKind.direct");
}

QString toString(MessageKind value) {
    return value == MessageKind::system ? QStringLiteral("MessageKind.system") : QStringLiteral("MessageKind.text");
}

// The last value leaves the switch and shares the final return, so each path returns a text.
// Without a default label, compilers that check switches can point out a newly added value.
QString toString(ChatMediaKind value) {
    switch (value) {
    case ChatMediaKind::image: return QStringLiteral("ChatMediaKind.image");
    case ChatMediaKind::video: return QStringLiteral("ChatMediaKind.video");
    case ChatMediaKind::audio: return QStringLiteral("ChatMediaKind.audio");
    case ChatMediaKind::file: break;
    }
    return QStringLiteral("ChatMediaKind.file");
}

QString toString(MemberRole value) {
    switch (value) {
    case MemberRole::owner: return QStringLiteral("MemberRole.owner");
    case MemberRole::admin: return QStringLiteral("MemberRole.admin");
    case MemberRole::member: break;
    }
    return QStringLiteral("MemberRole.member");
}

QString toString(BlockedBy value) {
    return value == BlockedBy::me ? QStringLiteral("BlockedBy.me") : QStringLiteral("BlockedBy.them");
}

QString toString(MessageStatus value) {
    switch (value) {
    case MessageStatus::pending: return QStringLiteral("MessageStatus.pending");
    case MessageStatus::sent: return QStringLiteral("MessageStatus.sent");
    case MessageStatus::failed: break;
    }
    return QStringLiteral("MessageStatus.failed");
}

QString toString(ChatConnectionState value) {
    switch (value) {
    case ChatConnectionState::offline: return QStringLiteral("ChatConnectionState.offline");
    case ChatConnectionState::connecting: return QStringLiteral("ChatConnectionState.connecting");
    case ChatConnectionState::online: break;
    }
    return QStringLiteral("ChatConnectionState.online");
}

// The fallback matches chatKindFromWire, which also takes anything but "GROUP" as direct.
QString wireName(ChatKind value) {
    return value == ChatKind::group ? QStringLiteral("GROUP") : QStringLiteral("DIRECT");
}

QString wireName(MessageKind value) {
    return value == MessageKind::system ? QStringLiteral("SYSTEM") : QStringLiteral("TEXT");
}

// A round trip can lose an unknown name: chatMediaKindFromWire reads "STICKER" as file, which is
// written here as "FILE".
QString wireName(ChatMediaKind value) {
    switch (value) {
    case ChatMediaKind::image: return QStringLiteral("IMAGE");
    case ChatMediaKind::video: return QStringLiteral("VIDEO");
    case ChatMediaKind::audio: return QStringLiteral("AUDIO");
    case ChatMediaKind::file: break;
    }
    return QStringLiteral("FILE");
}

QString wireName(MemberRole value) {
    switch (value) {
    case MemberRole::owner: return QStringLiteral("OWNER");
    case MemberRole::admin: return QStringLiteral("ADMIN");
    case MemberRole::member: break;
    }
    return QStringLiteral("MEMBER");
}

// Lower case matters, because blockedByFromWire compares with exactly these texts and gives none
// for others.
QString wireName(BlockedBy value) {
    return value == BlockedBy::me ? QStringLiteral("me") : QStringLiteral("them");
}

// The comparison is exact, so "Sent" or an empty value throws FormatError. There is no default,
// since guessing could turn a failed message into a sent one.
MessageStatus messageStatusFromWire(QByteArrayView value) {
    if (value == "pending") {
        return MessageStatus::pending;
    }
    if (value == "sent") {
        return MessageStatus::sent;
    }
    if (value == "failed") {
        return MessageStatus::failed;
    }
    throw FormatError(QStringLiteral("unknown message status"));
}

} // namespace ravolin
