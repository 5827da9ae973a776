#pragma once

#include "features/chat/data/last_message_preview.h"
#include "features/chat/data/room_member.h"
#include "features/chat/records/chat_peer.h"

#include <QList>

namespace ravolin {

class SqlColumns;
class SqlRow;

// A chat room with its peer or members, read pointers, last message, mute and block state.
struct ChatRoom {
    qint64 id = 0;
    ChatKind kind = ChatKind::direct;
    // The other user of a direct room.
    std::optional<ChatPeer> peer;
    // Name, photo and members of a group.
    std::optional<QString> name;
    std::optional<MediaLink> avatar;
    QList<RoomMember> members;
    // None in a group means that I am no longer a member.
    std::optional<MemberRole> myRole;
    // "forever" or a time text.
    std::optional<QString> mutedUntil;
    // The highest message sequence number of the room.
    qint64 lastSeq = 0;
    qint64 myLastReadSeq = 0;
    qint64 peerLastReadSeq = 0;
    std::optional<LastMessagePreview> lastMessage;
    // The mark up to which deletions were synced, as the server wrote it.
    std::optional<QString> lastDeletedAt;
    // Sort key of the room list.
    Timestamp updatedAt;
    std::optional<BlockedBy> blocked;

    // A room of the API; updatedAt is its last message's time, or now without one.
    // Object is QJsonObject or JsonTapeObject.
    template <typename Object>
    static ChatRoom fromApiJson(const Object& json, const Timestamp& now);
    // A row of the rooms table.
    static ChatRoom fromRow(const SqlRow& row);
    // The room's own columns (peer, kind, name, avatar, members, my_role, muted_until);
    // keepGroupDetails leaves out name, avatar and members, so that the stored ones stay.
    SqlColumns toRowColumns(bool keepGroupDetails = false) const;

    // Whether the room is muted at time: "forever", or a mute end after time; an end
    // that does not parse counts as not muted.
    bool isMutedAt(const QDateTime& time) const;
    // A group in which I have no role any more.
    bool isLeftGroup() const { return kind == ChatKind::group && !myRole; }
    // The first member with that user id.
    std::optional<RoomMember> memberByUserId(qint64 userId) const;

    QString toString() const;
    bool operator==(const ChatRoom&) const = default;
};

} // namespace ravolin
