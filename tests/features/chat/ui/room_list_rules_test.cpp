/*
 * Checks the plain rules behind a room list: how many messages count as unread, which rooms a
 * filter and a search text let through, and which rooms are offered as quick chats. The tests
 * build rooms from the shared fixtures, change the fields the rule depends on and compare the
 * returned value. No window or store is opened.
 */
#include "features/chat/ui/room_list_rules.h"

#include "chat_ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// The peer is dereferenced unchecked, so directRoom must return a room that has one. Its id
// follows the room's: room 12 gets peer 112, and different rooms get different peers.
ChatRoom directWith(qint64 id, const QString& name, bool online = false) {
    ChatRoom room = directRoom(id, name);
    room.peer->id = 100 + id;
    room.peer->online = online;
    return room;
}

QList<qint64> idsOf(const QList<ChatRoom>& rooms) {
    QList<qint64> ids;
    for (const ChatRoom& room : rooms) {
        ids.append(room.id);
    }
    return ids;
}

} // namespace

TEST(RoomListRules, UnreadCountsWhatLiesPastMyReadPointer) {
    ChatRoom room = directRoom();
    room.lastSeq = 10;
    room.myLastReadSeq = 7;
    EXPECT_EQ(unreadCountOf(room), 3);
    EXPECT_TRUE(isUnread(room));
    // A pointer past the last seq (a sync not caught up yet) is no unread message.
    room.myLastReadSeq = 12;
    EXPECT_EQ(unreadCountOf(room), 0);
    EXPECT_FALSE(isUnread(room));
}

TEST(RoomListRules, FiltersAndSearch) {
    ChatRoom ann = directWith(1, QStringLiteral("Ann Lee"));
    ann.lastSeq = 4;
    ann.myLastReadSeq = 4;
    ChatRoom group = groupRoom(2);
    group.lastSeq = 9;
    group.myLastReadSeq = 3;
    // Ann is fully read (4 of 4) and the group has 9 - 3 = 6 unread, so the unread filter tells
    // them apart. The search is trimmed and ignores case. A room must pass both filter and search:
    // in the last row Ann fails the first and the group the second.
    const struct {
        ChatsFilter filter;
        const char* search;
        bool annPasses;
        bool groupPasses;
    } cases[] = {
        {ChatsFilter::all, "", true, true},
        {ChatsFilter::all, "   ", true, true},
        {ChatsFilter::all, "  hIK ", false, true},
        {ChatsFilter::all, "lee", true, false},
        {ChatsFilter::unread, "", false, true},
        {ChatsFilter::groups, "", false, true},
        {ChatsFilter::groups, "ann", false, false},
    };
    for (const auto& item : cases) {
        const QString search = QString::fromUtf8(item.search);
        EXPECT_EQ(roomPassesFilter(kEnglish, ann, item.filter, search), item.annPasses) << toString(item.filter).toStdString() << item.search;
        EXPECT_EQ(roomPassesFilter(kEnglish, group, item.filter, search), item.groupPasses) << toString(item.filter).toStdString() << item.search;
    }
    EXPECT_EQ(toString(ChatsFilter::unread), QStringLiteral("_ChatsFilter.unread"));
    // A nameless group is searched by its title.
    ChatRoom nameless = groupRoom(3);
    nameless.name.reset();
    EXPECT_TRUE(roomPassesFilter(kEnglish, nameless, ChatsFilter::all, QStringLiteral("grou")));
    EXPECT_TRUE(roomPassesFilter(kMongolian, nameless, ChatsFilter::all, QStringLiteral("групп")));
}

TEST(RoomListRules, QuickChatsSkipRoomsTheUserCannotWriteInAndPutTheOnlineFirst) {
    QList<ChatRoom> rooms;
    ChatRoom blocked = directWith(1, QStringLiteral("Blocked"));
    blocked.blocked = BlockedBy::me;
    ChatRoom gone = directWith(2, QStringLiteral("Gone"));
    gone.peer->deleted = true;
    ChatRoom left = groupRoom(3);
    left.myRole.reset();
    rooms << blocked << gone << left;
    for (qint64 id = 10; id < 20; ++id) {
        // Of ten eligible rooms the ninth and the third have their peer online.
        rooms << directWith(id, QStringLiteral("Peer %1").arg(id), id == 18 || id == 12);
    }
    // The first eight eligible rooms, 10 to 17, are picked before the online ones move to the
    // front. So 12 leads, while 18 is left out although its peer is online.
    EXPECT_EQ(idsOf(pickQuickChats(rooms)), (QList<qint64>{12, 10, 11, 13, 14, 15, 16, 17}));
    EXPECT_TRUE(pickQuickChats({blocked, gone, left}).isEmpty());
}
