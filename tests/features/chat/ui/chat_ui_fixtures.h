/*
 * Builds rooms, members and messages for the chat UI tests from a few fixed people. The default
 * ids tie the pieces together: groupRoom has id 10, and the message builders put their messages in
 * room 10 unless told otherwise. directRoom has id 20, so a message for it needs its roomId
 * passed.
 */
#pragma once

#include "core/l10n/app_localizations.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/records/chat_message.h"

#include <QDateTime>

namespace ravolin::test {

inline const AppLocalizationsEn kEnglish;
inline const AppLocalizationsMn kMongolian;

// Me, and the people of the rooms below.
inline constexpr qint64 kMe = 1;
inline constexpr qint64 kAnn = 2;
inline constexpr qint64 kBo = 3;
inline constexpr qint64 kCy = 4;

// A moment in local time, as the chat screens show times.
inline QDateTime localTime(int day, int hour, int minute = 0, int month = 3, int year = 2026) {
    // The value is local time, so a label shows the same hour on any machine, while the instant
    // behind it depends on the machine's time zone.
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

inline Timestamp at(const QDateTime& time) {
    return Timestamp::fromDateTime(time);
}

inline RoomMember member(qint64 id, const QString& name, MemberRole role = MemberRole::member) {
    RoomMember made;
    made.id = id;
    made.displayName = name;
    made.role = role;
    return made;
}

// A group of me, Ann, Bo and Cy, where I am a member.
inline ChatRoom groupRoom(qint64 id = 10) {
    ChatRoom room;
    room.id = id;
    room.kind = ChatKind::group;
    room.name = QStringLiteral("Hikers");
    room.members = {member(kMe, QStringLiteral("Me")), member(kAnn, QStringLiteral("Ann Lee")),
                    member(kBo, QStringLiteral("Bo")), member(kCy, QStringLiteral("Cy"))};
    room.myRole = MemberRole::member;
    return room;
}

// My direct room with Ann.
inline ChatRoom directRoom(qint64 id = 20, const QString& peerName = QStringLiteral("Ann Lee")) {
    ChatRoom room;
    room.id = id;
    room.kind = ChatKind::direct;
    ChatPeer peer;
    peer.id = kAnn;
    peer.displayName = peerName;
    room.peer = peer;
    return room;
}

// A sent text message of sender with seq, at time.
inline ChatMessage sentMessage(qint64 seq, qint64 sender, const QString& text, const QDateTime& time, qint64 roomId = 10) {
    // Both ids come from seq: seq 7 gives id "m7" and clientId "c7". Two messages with the same
    // seq therefore share their ids, even in different rooms.
    ChatMessage message;
    message.id = QStringLiteral("m%1").arg(seq);
    message.roomId = roomId;
    message.seq = seq;
    message.senderId = sender;
    message.clientId = QStringLiteral("c%1").arg(seq);
    message.text = text;
    message.createdAt = at(time);
    message.status = MessageStatus::sent;
    return message;
}

// My unsent message.
inline ChatMessage unsentMessage(const QString& clientId, const QString& text, const QDateTime& time,
                                 MessageStatus status = MessageStatus::pending, qint64 roomId = 10) {
    // id and seq keep their defaults, since only sentMessage fills them in; clientId is what tells
    // one unsent message from another.
    ChatMessage message;
    message.roomId = roomId;
    message.senderId = kMe;
    message.clientId = clientId;
    message.text = text;
    message.createdAt = at(time);
    message.status = status;
    return message;
}

inline ChatMessage systemMessage(qint64 seq, const QString& type, qint64 actor, const QDateTime& time,
                                 QList<qint64> targets = {}) {
    // sentMessage stores the empty string as a text, so the reset below is needed to leave the
    // message with no text at all. The room is the default 10.
    ChatMessage message = sentMessage(seq, actor, QString(), time);
    message.text.reset();
    message.kind = MessageKind::system;
    message.system = SystemEvent{type, actor, std::move(targets), std::nullopt};
    return message;
}

} // namespace ravolin::test
