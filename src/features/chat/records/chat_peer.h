#pragma once

#include "features/chat/records/media_link.h"

namespace ravolin {

// The other user of a direct room.
struct ChatPeer {
    qint64 id = 0;
    std::optional<QString> displayName;
    std::optional<QString> bio;
    std::optional<MediaLink> avatar;
    bool deleted = false;
    bool online = false;

    template <typename Object>
    static ChatPeer fromJson(const Object& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const ChatPeer&) const = default;
};

// Writes a link or null.
void writeLinkOrNull(JsonWriter& writer, const std::optional<MediaLink>& link);

} // namespace ravolin
