/*
 * Decides from a room's own fields how the chat list treats it: its unread count, its mute state,
 * whether it passes the chip and the search, and whether it gets into the quick chats row. The
 * functions hold no state and leave the rooms unchanged, so they can be called in any order. The
 * unread chip rests on unreadCountOf by way of isUnread, so a change to the count also changes the
 * filter.
 */
#include "features/chat/ui/room_list_rules.h"

#include "core/util/date_time_parse.h"
#include "features/chat/ui/chat_texts.h"

namespace ravolin {

namespace {

// Rooms the quick chats row shows at most.
constexpr qsizetype kQuickChats = 8;

} // namespace

QString toString(ChatsFilter filter) {
    return QStringLiteral("_ChatsFilter.") + filterName(filter);
}

QString filterName(ChatsFilter filter) {
    switch (filter) {
    case ChatsFilter::all: return QStringLiteral("all");
    case ChatsFilter::unread: return QStringLiteral("unread");
    case ChatsFilter::groups: return QStringLiteral("groups");
    }
    return QStringLiteral("all");
}

qint64 unreadCountOf(const ChatRoom& room) {
    // Comparing first keeps the result from going negative: read 7 of 10 gives 3, read 12 of 10
    // gives 0.
    return room.myLastReadSeq < room.lastSeq ? room.lastSeq - room.myLastReadSeq : 0;
}

bool isRoomMutedAt(const ChatRoom& room, const QDateTime& time) {
    if (!room.mutedUntil) {
        return false;
    }
    if (*room.mutedUntil == QStringLiteral("forever")) {
        return true;
    }
    const std::optional<QDateTime> end = tryParseDateTime(*room.mutedUntil);
    // The end itself is no longer muted: a mute until 10:00 is over at 10:00.
    return end && *end > time;
}

bool roomPassesFilter(const AppLocalizations& texts, const ChatRoom& room, ChatsFilter filter, const QString& search) {
    if (filter == ChatsFilter::groups && room.kind != ChatKind::group) {
        return false;
    }
    if (filter == ChatsFilter::unread && !isUnread(room)) {
        return false;
    }
    const QString query = search.trimmed().toLower();
    return query.isEmpty() || chatRoomTitle(texts, room).toLower().contains(query);
}

QList<ChatRoom> pickQuickChats(const QList<ChatRoom>& rooms) {
    QList<ChatRoom> online;
    QList<ChatRoom> others;
    for (const ChatRoom& room : rooms) {
        const bool peerDeleted = room.peer && room.peer->deleted;
        if (peerDeleted || room.blocked || room.isLeftGroup()) {
            continue;
        }
        (room.peer && room.peer->online ? online : others).append(room);
        // Both lists count towards the limit, so an online room that would be the ninth is not
        // pulled in.
        if (online.size() + others.size() == kQuickChats) {
            break;
        }
    }
    return online + others;
}

} // namespace ravolin
