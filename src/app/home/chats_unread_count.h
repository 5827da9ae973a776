#pragma once

#include "features/chat/data/chat_room.h"

#include <QDateTime>
#include <QList>

namespace ravolin {

// The Chats badge: over the rooms of the chat repository (null while there is none),
// the unread messages of every room that is not muted at now. A room is muted while its
// mute end is "forever" or a time after now; an end that does not read as a time counts
// as not muted. A read pointer beyond the last message adds nothing.
int chatsUnreadCount(const QList<ChatRoom>* rooms, const QDateTime& now);

} // namespace ravolin
