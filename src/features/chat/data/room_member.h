/*
 * Holds one group-room member as a plain value that can be read from JSON, written back, printed
 * and compared field by field.
 */
#pragma once

#include "features/chat/records/chat_enums.h"
#include "features/chat/records/media_link.h"

namespace ravolin {

// A member of a group room.
struct RoomMember {
    qint64 id = 0;
    std::optional<QString> displayName;
    std::optional<MediaLink> avatar;
    MemberRole role = MemberRole::member;
    bool left = false;
    bool deleted = false;

    // Object is QJsonObject or JsonTapeObject, the types instantiated in the source file.
    template <typename Object>
    static RoomMember fromJson(const Object& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const RoomMember&) const = default;
};

} // namespace ravolin
