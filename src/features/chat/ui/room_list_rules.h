#pragma once

#include "features/chat/data/chat_room.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace ravolin {

class AppLocalizations;

// The chips above the room list.
enum class ChatsFilter { all, unread, groups };

// "_ChatsFilter." followed by the value's name.
QString toString(ChatsFilter filter);
// The value's name ("all", "unread", "groups"), which also names its chip.
QString filterName(ChatsFilter filter);

// Messages after my read pointer; 0 when the pointer is at or past the room's last seq.
qint64 unreadCountOf(const ChatRoom& room);
inline bool isUnread(const ChatRoom& room) {
    return unreadCountOf(room) >= 1;
}

// Whether the room is muted at time: "forever", or a mute end after time; an end that
// does not parse counts as not muted.
bool isRoomMutedAt(const ChatRoom& room, const QDateTime& time);

// Whether the room shows under the filter and the search text (trimmed, any case, found
// anywhere in the room's title).
bool roomPassesFilter(const AppLocalizations& texts, const ChatRoom& room, ChatsFilter filter, const QString& search);

// The rooms of the quick chats row: the first 8 the user can still write in, in list
// order, those whose peer is online first.
QList<ChatRoom> pickQuickChats(const QList<ChatRoom>& rooms);

} // namespace ravolin
