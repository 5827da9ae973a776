/*
 * Carries a ChatRoom between the rooms table and memory. fromRow fills the whole record, while
 * toRowColumns gives back only a part of it: the sequence numbers, last message, deletion mark,
 * update time and block state are read here but not written. The JSON columns share one tape, so
 * each is turned into its record before the next is loaded.
 */
#include "core/db/sql_query.h"
#include "core/json/json_object_reader.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chat_row_codec.h"

namespace ravolin {

using namespace Qt::StringLiterals;

ChatRoom ChatRoom::fromRow(const SqlRow& row) {
    ChatRoom room;
    room.id = row.integer("id");
    room.kind = chatKindFromWire(ColumnText{row.optionalUtf8View("kind")});
    // One tape reads the JSON columns one after another, its memory kept for the next row.
    thread_local JsonTape tape;
    // SQL NULL is replaced by the JSON text null, so a missing peer and a stored null take the
    // same path and both leave peer empty.
    tape.load(row.optionalUtf8View("peer").value_or(QByteArrayView("null")));
    if (!tape.root().isNull()) {
        room.peer = ChatPeer::fromJson(jsonToObject(tape.root(), "peer"_L1));
    }
    room.name = row.optionalText("name");
    if (const auto avatar = row.optionalUtf8View("avatar")) {
        tape.load(*avatar);
        room.avatar = MediaLink::fromJsonOrNull(tape.root());
    }
    room.members = readStoredList<RoomMember>(tape, row.optionalUtf8View("members"), "members"_L1, [](const JsonTapeValue& member) {
        return RoomMember::fromJson(jsonToObject(member, "members"_L1));
    });
    // NULL leaves the role empty, which isLeftGroup relies on; the default of member in
    // fromApiJson does not apply to rows.
    if (const auto role = row.optionalUtf8View("my_role")) {
        room.myRole = memberRoleFromWire(ColumnText{role});
    }
    room.mutedUntil = row.optionalText("muted_until");
    room.lastSeq = row.integer("last_seq");
    room.myLastReadSeq = row.integer("my_last_read_seq");
    room.peerLastReadSeq = row.integer("peer_last_read_seq");
    if (const auto last = row.optionalUtf8View("last_message")) {
        tape.load(*last);
        room.lastMessage = LastMessagePreview::fromJson(jsonToObject(tape.root(), "last_message"_L1));
    }
    room.lastDeletedAt = row.optionalText("last_deleted_at");
    // Taken as stored, not derived again from the last message.
    room.updatedAt = parseTime(row.optionalUtf8View("updated_at").value_or(QByteArrayView()), "updated_at"_L1);
    room.blocked = blockedByFromWire(ColumnText{row.optionalUtf8View("blocked")});
    return room;
}

SqlColumns ChatRoom::toRowColumns(bool keepGroupDetails) const {
    SqlColumns columns;
    // No peer is written as the JSON text null, unlike the other optional columns, which get SQL
    // NULL; fromRow accepts both.
    columns.add("peer"_L1, peer ? jsonText(*peer) : u"null"_s);
    columns.add("kind"_L1, wireName(kind));
    if (!keepGroupDetails) {
        columns.add("name"_L1, name);
        columns.add("avatar"_L1, avatar ? SqlValue(jsonText(*avatar)) : SqlValue());
        // An empty list is stored as NULL, which readStoredList turns back into an empty list.
        if (members.isEmpty()) {
            columns.add("members"_L1, SqlValue());
        } else {
            JsonWriter writer;
            writer.beginArray();
            for (const RoomMember& member : members) {
                member.toJson(writer);
            }
            writer.endArray();
            columns.add("members"_L1, writer.takeText());
        }
    }
    columns.add("my_role"_L1, myRole ? SqlValue(wireName(*myRole)) : SqlValue());
    columns.add("muted_until"_L1, mutedUntil);
    return columns;
}

} // namespace ravolin
