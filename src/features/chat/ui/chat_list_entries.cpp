/*
 * Turns rooms into finished list rows in the order given, so that a view only has to copy the
 * values out and can tell an unchanged row by comparing entries.
 */
#include "features/chat/ui/chat_list_entries.h"

#include "features/chat/ui/chat_texts.h"

namespace ravolin {

std::vector<ChatListEntry> buildChatListEntries(const AppLocalizations& texts, const QList<ChatRoom>& rooms,
                                                ChatsFilter filter, const QString& search, const TypingLookup& typing,
                                                qint64 myId, const QDateTime& now) {
    std::vector<ChatListEntry> entries;
    entries.reserve(std::size_t(rooms.size()));
    for (const ChatRoom& room : rooms) {
        if (!roomPassesFilter(texts, room, filter, search)) {
            continue;
        }
        ChatListEntry entry;
        entry.room = room;
        entry.title = chatRoomTitle(texts, room);
        // An unset lookup counts as nobody typing.
        const QList<qint64> typists = typing ? typing(room.id) : QList<qint64>();
        entry.typing = !typists.isEmpty();
        // The typing line takes the place of the preview, so the italics for a deleted message are
        // set only in the other branch.
        if (entry.typing) {
            entry.subtitle = typingStatusText(texts, room, typists);
        } else {
            entry.subtitle = lastMessagePreview(texts, room, myId);
            entry.subtitleItalic = room.lastMessage && room.lastMessage->deleted;
        }
        if (room.lastMessage) {
            // The time text and the muted state hold for the now passed in; rows kept for longer
            // have to be built again to follow the clock.
            entry.time = formatChatTime(room.lastMessage->createdAt.toDateTime(), now);
        }
        entry.unread = unreadCountOf(room);
        entry.muted = isRoomMutedAt(room, now);
        entry.online = room.kind != ChatKind::group && room.peer && room.peer->online;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace ravolin
