#pragma once

#include "core/json/timestamp.h"
#include "features/chat/records/reply_media_ref.h"
#include "features/chat/records/system_event.h"

namespace ravolin {

// The last message of a room, as the room keeps it for the room list.
struct LastMessagePreview {
    qint64 seq = 0;
    qint64 senderId = 0;
    MessageKind kind = MessageKind::text;
    std::optional<SystemEvent> system;
    std::optional<QString> text;
    QList<ReplyMediaRef> media;
    bool deleted = false;
    Timestamp createdAt;

    template <typename Object>
    static LastMessagePreview fromJson(const Object& json);
    void toJson(JsonWriter& writer) const;
    QString toString() const;

    bool operator==(const LastMessagePreview&) const = default;
};

} // namespace ravolin
