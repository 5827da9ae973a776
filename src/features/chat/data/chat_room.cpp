/*
 * Turns a room answer of the server into a ChatRoom and answers small questions about one.
 * fromApiJson fills a local room and derives two of its fields, myLastReadSeq and updatedAt, from
 * values read earlier in the same call. When a read throws, the caller gets no half-filled room.
 * The time to compare with comes in as an argument, so nothing here reads the clock.
 */
#include "features/chat/data/chat_room.h"

#include "core/json/json_object_reader.h"
#include "core/util/date_time_parse.h"
#include "core/util/error.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// The body lives in this file, so other files link to the instantiations listed below it; a
// further JSON view needs its own line there.
template <typename Object>
ChatRoom ChatRoom::fromApiJson(const Object& json, const Timestamp& now) {
    const JsonObjectReader in(json);
    ChatRoom room;
    room.id = in.requiredInt("id"_L1);
    room.kind = chatKindFromWire(in.value("kind"_L1));
    if (const auto peer = in.optionalObject("peer"_L1)) {
        room.peer = ChatPeer::fromJson(*peer);
    }
    room.name = in.optionalString("name"_L1);
    room.avatar = MediaLink::fromJsonOrNull(in.value("avatar"_L1));
    const auto members = in.listOrEmpty("members"_L1);
    room.members.reserve(members.size());
    for (const auto& member : members) {
        room.members << RoomMember::fromJson(jsonToObject(member, "members"_L1));
    }
    room.myRole = in.contains("myRole"_L1) ? memberRoleFromWire(in.value("myRole"_L1)) : MemberRole::member;
    room.mutedUntil = in.optionalString("mutedUntil"_L1);
    room.lastSeq = in.requiredInt("lastSeq"_L1);
    // The server sends a count, not a pointer: lastSeq 120 with unread 5 gives myLastReadSeq 115.
    // lastSeq has to be read before this.
    const qint64 unread = in.requiredInt("unread"_L1);
    // Both numbers come from the server; a difference past 64 bits is no read pointer.
    if (__builtin_sub_overflow(room.lastSeq, unread, &room.myLastReadSeq)) {
        throw FormatError(QStringLiteral("number out of range: unread"));
    }
    room.peerLastReadSeq = in.requiredInt("peerLastReadSeq"_L1);
    if (const auto last = in.optionalObject("lastMessage"_L1)) {
        room.lastMessage = LastMessagePreview::fromJson(*last);
    }
    room.lastDeletedAt = in.optionalString("lastDeletedAt"_L1);
    room.updatedAt = room.lastMessage ? room.lastMessage->createdAt : now;
    room.blocked = blockedByFromWire(in.value("blocked"_L1));
    return room;
}

// The readers of both JSON views: answers of room operations, and room lists read from
// their bytes.
template ChatRoom ChatRoom::fromApiJson(const QJsonObject&, const Timestamp&);
template ChatRoom ChatRoom::fromApiJson(const JsonTapeObject&, const Timestamp&);

bool ChatRoom::isMutedAt(const QDateTime& time) const {
    if (!mutedUntil) {
        return false;
    }
    if (*mutedUntil == u"forever"_s) {
        return true;
    }
    const std::optional<QDateTime> end = tryParseDateTime(*mutedUntil);
    // The end itself is no longer muted: a mute until 12:00 gives false when asked for 12:00.
    return end && *end > time;
}

// Returns a copy, so changing the result leaves the room as it is.
std::optional<RoomMember> ChatRoom::memberByUserId(qint64 userId) const {
    for (const RoomMember& member : members) {
        if (member.id == userId) {
            return member;
        }
    }
    return std::nullopt;
}

// A new field has to be added here by hand, while the defaulted operator== picks it up by itself.
QString ChatRoom::toString() const {
    return RecordText("ChatRoom"_L1)
        .field("id"_L1, id)
        .field("kind"_L1, kind)
        .field("peer"_L1, peer)
        .field("name"_L1, name)
        .field("avatar"_L1, avatar)
        .field("members"_L1, members)
        .field("myRole"_L1, myRole)
        .field("mutedUntil"_L1, mutedUntil)
        .field("lastSeq"_L1, lastSeq)
        .field("myLastReadSeq"_L1, myLastReadSeq)
        .field("peerLastReadSeq"_L1, peerLastReadSeq)
        .field("lastMessage"_L1, lastMessage)
        .field("lastDeletedAt"_L1, lastDeletedAt)
        .field("updatedAt"_L1, updatedAt)
        .field("blocked"_L1, blocked)
        .text();
}

} // namespace ravolin
