/*
 * Reads group-room members from JSON, writes them back and prints them as text. Reading and
 * writing use the same key names, so the output of toJson is input for fromJson. The avatar passes
 * through the link helper shared with ChatPeer, and the role through the wire names of the chat
 * enums.
 */
#include "features/chat/data/room_member.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"
#include "features/chat/records/chat_peer.h"

namespace ravolin {

using namespace Qt::StringLiterals;

template <typename Object>
RoomMember RoomMember::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    RoomMember member;
    member.id = in.requiredInt("id"_L1);
    member.displayName = in.optionalString("displayName"_L1);
    member.avatar = MediaLink::fromJsonOrNull(in.value("avatar"_L1));
    // A null or missing role gives none here and an unknown name gives member, so both end as a
    // plain member.
    member.role = memberRoleFromWire(in.value("role"_L1)).value_or(MemberRole::member);
    member.left = in.flag("left"_L1);
    member.deleted = in.flag("deleted"_L1);
    return member;
}

void RoomMember::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("displayName"_L1, displayName);
    // The key needs a value after it, so a member without an avatar gets null, which fromJson
    // reads back as none.
    writer.key("avatar"_L1);
    writeLinkOrNull(writer, avatar);
    writer.field("role"_L1, wireName(role));
    writer.field("left"_L1, left);
    writer.field("deleted"_L1, deleted);
    writer.endObject();
}

QString RoomMember::toString() const {
    return RecordText("RoomMember"_L1)
        .field("id"_L1, id)
        .field("displayName"_L1, displayName)
        .field("avatar"_L1, avatar)
        .field("role"_L1, role)
        .field("left"_L1, left)
        .field("deleted"_L1, deleted)
        .text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template RoomMember RoomMember::fromJson(const QJsonObject&);
template RoomMember RoomMember::fromJson(const JsonTapeObject&);

} // namespace ravolin
