#include "core/db/sql_query.h"
#include "core/json/format_error.h"
#include "core/json/json_object_reader.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chat_row_codec.h"

namespace ravolin {

using namespace Qt::StringLiterals;

ChatRoom ChatRoom::fromRow(const SqlRow& row) {
    ChatRoom room;
    room.id = row.integer("id");
    room.kind = chatKindFromWire(QJsonValue(row.text("kind")));
    const QJsonValue peer = parseJsonColumn(row.optionalUtf8("peer").value_or("null"));
    if (!peer.isNull()) {
        room.peer = ChatPeer::fromJson(jsonToObject(peer, "peer"_L1));
    }
    room.name = row.optionalText("name");
    if (const auto avatar = row.optionalUtf8("avatar")) {
        room.avatar = MediaLink::fromJsonOrNull(parseJsonColumn(*avatar));
    }
    if (const auto members = row.optionalUtf8("members")) {
        const QJsonValue list = parseJsonColumn(*members);
        if (!list.isArray()) {
            throw FormatError(u"not a list: members"_s);
        }
        for (const QJsonValue& member : list.toArray()) {
            room.members << RoomMember::fromJson(jsonToObject(member, "members"_L1));
        }
    }
    if (const auto role = row.optionalText("my_role")) {
        room.myRole = memberRoleFromWire(QJsonValue(*role));
    }
    room.mutedUntil = row.optionalText("muted_until");
    room.lastSeq = row.integer("last_seq");
    room.myLastReadSeq = row.integer("my_last_read_seq");
    room.peerLastReadSeq = row.integer("peer_last_read_seq");
    if (const auto last = row.optionalUtf8("last_message")) {
        room.lastMessage = LastMessagePreview::fromJson(jsonToObject(parseJsonColumn(*last), "last_message"_L1));
    }
    room.lastDeletedAt = row.optionalText("last_deleted_at");
    room.updatedAt = parseTime(row.text("updated_at"), "updated_at"_L1);
    if (const auto blocked = row.optionalText("blocked")) {
        room.blocked = blockedByFromWire(QJsonValue(*blocked));
    }
    return room;
}

SqlColumns ChatRoom::toRowColumns(bool keepGroupDetails) const {
    SqlColumns columns;
    columns.add("peer"_L1, peer ? jsonText(*peer) : u"null"_s);
    columns.add("kind"_L1, wireName(kind));
    if (!keepGroupDetails) {
        columns.add("name"_L1, name);
        columns.add("avatar"_L1, avatar ? SqlValue(jsonText(*avatar)) : SqlValue());
        columns.add("members"_L1, members.isEmpty() ? SqlValue() : SqlValue([&] {
            JsonWriter writer;
            writer.beginArray();
            for (const RoomMember& member : members) {
                member.toJson(writer);
            }
            writer.endArray();
            return writer.takeText();
        }()));
    }
    columns.add("my_role"_L1, myRole ? SqlValue(wireName(*myRole)) : SqlValue());
    columns.add("muted_until"_L1, mutedUntil);
    return columns;
}

} // namespace ravolin
