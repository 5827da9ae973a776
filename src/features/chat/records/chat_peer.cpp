/*
 * Reads, writes and prints the other user of a direct room. The key names in fromJson and toJson
 * must stay the same, as stored texts are read back by the same reader. The file also holds the
 * writer for optional links, which RoomMember uses for its avatar as well.
 */
#include "features/chat/records/chat_peer.h"

#include "core/json/json_object_reader.h"
#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// Writes exactly one value in either case, so it can follow a key directly;
// MediaLink::fromJsonOrNull turns the null back into none.
void writeLinkOrNull(JsonWriter& writer, const std::optional<MediaLink>& link) {
    if (link) {
        link->toJson(writer);
    } else {
        writer.null();
    }
}

// Other object types need an instantiation at the end of the file, or the program will not link.
template <typename Object>
ChatPeer ChatPeer::fromJson(const Object& json) {
    const JsonObjectReader in(json);
    ChatPeer peer;
    peer.id = in.requiredInt("id"_L1);
    peer.displayName = in.optionalString("displayName"_L1);
    peer.bio = in.optionalString("bio"_L1);
    peer.avatar = MediaLink::fromJsonOrNull(in.value("avatar"_L1));
    peer.deleted = in.flag("deleted"_L1);
    peer.online = in.flag("online"_L1);
    return peer;
}

void ChatPeer::toJson(JsonWriter& writer) const {
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("displayName"_L1, displayName);
    writer.field("bio"_L1, bio);
    // The link is an object of its own, so the key is written apart from its value.
    writer.key("avatar"_L1);
    writeLinkOrNull(writer, avatar);
    writer.field("deleted"_L1, deleted);
    writer.field("online"_L1, online);
    writer.endObject();
}

QString ChatPeer::toString() const {
    return RecordText("ChatPeer"_L1)
        .field("id"_L1, id)
        .field("displayName"_L1, displayName)
        .field("bio"_L1, bio)
        .field("avatar"_L1, avatar)
        .field("deleted"_L1, deleted)
        .field("online"_L1, online)
        .text();
}

// The readers of both JSON views: bodies of the API and socket, and stored texts.
template ChatPeer ChatPeer::fromJson(const QJsonObject&);
template ChatPeer ChatPeer::fromJson(const JsonTapeObject&);

} // namespace ravolin
