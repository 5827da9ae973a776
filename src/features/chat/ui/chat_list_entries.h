#pragma once

#include "features/calls/call_enums.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/ui/room_list_rules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace ravolin {

class AppLocalizations;

// One row of the room list with everything it shows worked out.
struct ChatListEntry {
    ChatRoom room;
    QString title;
    // The typing line, or the last message's preview.
    QString subtitle;
    bool typing = false;
    // The last message was deleted: its preview shows in italics.
    bool subtitleItalic = false;
    // The last message's time; empty without one.
    QString time;
    qint64 unread = 0;
    bool muted = false;
    bool online = false;
    // The kind of the group call live in the room now, if any.
    std::optional<CallKind> liveCall;

    qint64 key() const { return room.id; }
    bool operator==(const ChatListEntry&) const = default;
};

// Who types in a room now; empty when nobody does.
using TypingLookup = std::function<QList<qint64>(qint64 roomId)>;

// The rows of the rooms that pass the filter and the search, in the list's order.
std::vector<ChatListEntry> buildChatListEntries(const AppLocalizations& texts, const QList<ChatRoom>& rooms,
                                                ChatsFilter filter, const QString& search, const TypingLookup& typing,
                                                qint64 myId, const QDateTime& now);

} // namespace ravolin
