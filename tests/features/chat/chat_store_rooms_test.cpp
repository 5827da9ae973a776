/*
 * Pins down how the store keeps chat rooms: which ones it lists, how an upsert merges the server's
 * copy into the stored row, and how hiding, read pointers, blocks, presence and mute change that
 * row. The tests write through the store, one awaited operation after another, then read back
 * through roomById and roomList, or through raw SQL where the stored text itself matters. Some
 * damage or prepare a row with direct SQL first, to reach states that an upsert does not produce.
 * A room has to be upserted before the other operations have a row to change.
 */
#include "chat_store_fixture.h"

#include <sqlite3.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class ChatStoreRooms : public ChatStoreFixture {
protected:
    ChatStoreRooms() { open(); }

    // A message becomes failed only by way of pending: the insert gives it its room and time, and
    // markFailed then finds it by client id alone.
    void markFailedMessage(qint64 roomId, const QString& clientId, int minute) {
        run(store().insertPending(pendingMessage(roomId, clientId, minute)));
        run(store().markFailed(clientId));
    }
};

} // namespace

TEST_F(ChatStoreRooms, TheListShowsVisibleRoomsWithAMessageNewestFirstHigherIdOnATie) {
    run(store().upsertRoom(withLast(directRoom(1, 11), preview(1, 5))));
    run(store().upsertRoom(withLast(directRoom(2, 12), preview(1, 5))));
    run(store().upsertRoom(withLast(directRoom(3, 13), preview(1, 9))));
    // No last message and nothing unsent: not listed.
    run(store().upsertRoom(directRoom(4, 14)));
    // No last message, but a failed message of mine: listed by its time.
    run(store().upsertRoom(directRoom(5, 15)));
    markFailedMessage(5, u"f5"_s, 7);
    // Hidden, even with an unsent message: not listed.
    run(store().upsertRoom(withLast(directRoom(6, 16), preview(1, 20))));
    // Hiding deletes the room's messages, so the unsent one is inserted afterwards; the other way
    // round, the room would no longer have one to be tested with.
    run(store().hideRoom(6));
    run(store().insertPending(pendingMessage(6, u"p6"_s, 21)));

    // Room 3 has minute 9, room 5 takes minute 7 from its failed message, and rooms 1 and 2 tie at
    // minute 5, where the higher id goes first. Room 6 would lead with minute 21 if it were not
    // hidden.
    EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{3, 5, 2, 1}));
}

TEST_F(ChatStoreRooms, UpsertNeverMovesSequenceNumbersOrReadPointersBack) {
    ChatRoom stored = withLast(directRoom(1, 11, 45), preview(45, 10));
    stored.myLastReadSeq = 35;
    stored.peerLastReadSeq = 44;
    run(store().upsertRoom(stored));

    // A late copy: lower in each number (40 under 45, 30 under 35, 20 under 44) but with a new
    // mute. The merge therefore has to decide column by column, since taking or refusing the whole
    // row would fail one half of the checks.
    ChatRoom older = withLast(directRoom(1, 11, 40), preview(40, 8));
    older.myLastReadSeq = 30;
    older.peerLastReadSeq = 20;
    older.mutedUntil = u"forever"_s;
    run(store().upsertRoom(older));

    const ChatRoom room = *run(store().roomById(1));
    EXPECT_EQ(room.lastSeq, 45);
    EXPECT_EQ(room.myLastReadSeq, 35);
    EXPECT_EQ(room.peerLastReadSeq, 44);
    EXPECT_EQ(room.lastMessage, preview(45, 10));
    // The time stays with the last message that was kept, so it is minute 10 and not the late
    // copy's minute 8.
    EXPECT_EQ(room.updatedAt, at(10));
    // The room's own columns follow the server.
    EXPECT_EQ(room.mutedUntil, u"forever"_s);
}

TEST_F(ChatStoreRooms, UpsertTakesTheLastMessageByItsSeqAndKeepsALocalTombstone) {
    struct Case {
        const char* name;
        LastMessagePreview stored;
        std::optional<LastMessagePreview> incoming;
        bool taken;
    };
    // An incoming preview wins when its seq is equal or higher, except that an equal seq does not
    // bring back a message deleted here. A case may set taken only if it has an incoming preview,
    // because the checks dereference it.
    const QList<Case> cases{
        {"newer", preview(5, 1), preview(6, 2), true},
        {"older", preview(5, 1), preview(4, 3), false},
        {"same seq replaces", preview(5, 1), [] { auto p = preview(5, 1); p.text = u"edited"_s; return p; }(), true},
        {"same seq over a tombstone", preview(5, 1, 2, true), preview(5, 1), false},
        {"none incoming", preview(5, 1), std::nullopt, false},
    };
    qint64 id = 100;
    for (const Case& c : cases) {
        ++id;
        run(store().upsertRoom(withLast(directRoom(id, 11), c.stored)));
        ChatRoom incoming = directRoom(id, 11, 9);
        // No preview in the table has this time. In the case without an incoming preview it
        // reaches the store as the room's own time, and the stored preview's time must still be
        // kept.
        incoming.updatedAt = at(30);
        if (c.incoming) {
            incoming = withLast(incoming, *c.incoming);
        }
        run(store().upsertRoom(incoming));
        const ChatRoom room = *run(store().roomById(id));
        EXPECT_EQ(room.lastMessage, c.taken ? *c.incoming : c.stored) << c.name;
        EXPECT_EQ(room.updatedAt, c.taken ? c.incoming->createdAt : c.stored.createdAt) << c.name;
    }
}

TEST_F(ChatStoreRooms, AGroupILeftKeepsItsDetailsAndStaysHiddenOtherRoomsShowAgain) {
    ChatRoom team = withLast(groupRoom(1, u"Team"_s), preview(3, 1));
    team.avatar = MediaLink{u"av"_s, u"https://a/av"_s, at(99)};
    run(store().upsertRoom(team));
    run(store().upsertRoom(withLast(directRoom(2, 12), preview(1, 1))));
    run(store().hideRoom(1));
    run(store().hideRoom(2));

    // The server shows the left group without name, photo or members.
    ChatRoom left = withLast(groupRoom(1, {}, std::nullopt), preview(4, 2));
    left.name.reset();
    left.members.clear();
    run(store().upsertRoom(left));
    run(store().upsertRoom(withLast(directRoom(2, 12), preview(2, 2))));

    const ChatRoom stored = *run(store().roomById(1));
    EXPECT_EQ(stored.name, u"Team"_s);
    EXPECT_EQ(stored.avatar, team.avatar);
    EXPECT_EQ(stored.members, team.members);
    // The role does follow the server even though the other details are kept; without that, the
    // stored row would not read as a left group.
    EXPECT_EQ(stored.myRole, std::nullopt);
    EXPECT_TRUE(stored.isLeftGroup());
    EXPECT_TRUE(run(store().isRoomHidden(1)));
    EXPECT_FALSE(run(store().isRoomHidden(2)));
    EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{2}));

    // A group I am in again shows with the server's details.
    ChatRoom back = withLast(groupRoom(1, u"Team 2"_s), preview(5, 3));
    run(store().upsertRoom(back));
    EXPECT_EQ(run(store().roomById(1))->name, u"Team 2"_s);
    EXPECT_FALSE(run(store().isRoomHidden(1)));
}

// An upsert of a left group only preserves a hidden mark that is already there. With no earlier
// row there is nothing to preserve, so the room starts out shown. An unknown id reads as not
// hidden and as no room.
TEST_F(ChatStoreRooms, ANewRoomIsInsertedShownWhateverItIs) {
    run(store().upsertRoom(withLast(groupRoom(3, u"Gone"_s, std::nullopt), preview(1, 1))));
    EXPECT_FALSE(run(store().isRoomHidden(3)));
    EXPECT_FALSE(run(store().isRoomHidden(404)));
    EXPECT_EQ(run(store().roomById(404)), std::nullopt);
    EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{3}));
}

TEST_F(ChatStoreRooms, HidingDeletesEveryMessageUntilAnUpsertShowsTheRoomAgain) {
    run(store().upsertRoom(withLast(directRoom(1, 11), preview(2, 1))));
    run(store().storeServerMessages(1, {serverMessage(1, 1), serverMessage(1, 2)}));
    run(store().insertPending(pendingMessage(1, u"p"_s, 3)));
    markFailedMessage(1, u"f"_s, 4);

    run(store().hideRoom(1));
    // Room 1 is the only room here, so a count over the whole table covers its server, pending and
    // failed messages alike.
    EXPECT_EQ(cell(u"SELECT COUNT(*) FROM messages"_s).integer(), 0);
    EXPECT_TRUE(run(store().roomList()).isEmpty());

    // The preview is the same as before hiding: the upsert itself shows the room again, and no
    // newer message is needed.
    run(store().upsertRoom(withLast(directRoom(1, 11), preview(2, 1))));
    EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{1}));
}

TEST_F(ChatStoreRooms, ReadPointersOnlyRiseAndMineStopsAtTheLastSeq) {
    ChatRoom room = directRoom(1, 11, 50);
    room.myLastReadSeq = 20;
    room.peerLastReadSeq = 20;
    run(store().upsertRoom(room));

    // The result counts the rooms found, not the pointers moved: it is 1 although 10 is below 20
    // and nothing rises. Only the missing room 404 gives 0.
    EXPECT_EQ(run(store().raiseMyRead(1, 10)), 1);
    EXPECT_EQ(run(store().roomById(1))->myLastReadSeq, 20);
    // Mine is capped at the room's last seq, so 99 becomes 50.
    run(store().raiseMyRead(1, 99));
    EXPECT_EQ(run(store().roomById(1))->myLastReadSeq, 50);

    run(store().raisePeerRead(1, 10));
    EXPECT_EQ(run(store().roomById(1))->peerLastReadSeq, 20);
    // The peer's pointer has no such cap and goes to 99, past the last seq of 50.
    run(store().raisePeerRead(1, 99));
    EXPECT_EQ(run(store().roomById(1))->peerLastReadSeq, 99);
    EXPECT_EQ(run(store().raiseMyRead(404, 1)), 0);
}

TEST_F(ChatStoreRooms, TheirBlockMarkNeverOverwritesOrClearsMine) {
    ChatRoom mine = directRoom(1, 11);
    mine.blocked = BlockedBy::me;
    run(store().upsertRoom(mine));
    run(store().upsertRoom(directRoom(2, 12)));

    EXPECT_EQ(run(store().markBlockedByThem(1)), 0);
    EXPECT_EQ(run(store().clearBlockedByThem(1)), 0);
    EXPECT_EQ(run(store().roomById(1))->blocked, BlockedBy::me);

    EXPECT_EQ(run(store().markBlockedByThem(2)), 1);
    EXPECT_EQ(run(store().roomById(2))->blocked, BlockedBy::them);
    EXPECT_EQ(run(store().clearBlockedByThem(2)), 1);
    EXPECT_EQ(run(store().roomById(2))->blocked, std::nullopt);
}

TEST_F(ChatStoreRooms, BlockingAPeerMarksTheirDirectRoomsAndDropsOnlyPendingMessages) {
    run(store().upsertRoom(directRoom(1, 11)));
    run(store().upsertRoom(directRoom(2, 11)));
    run(store().upsertRoom(directRoom(3, 12)));
    // Peer 11 is only a member here. Blocking goes by the peer of a direct room, so this group
    // must keep both its mark and its messages.
    ChatRoom group = groupRoom(4, u"With 11"_s);
    group.members << RoomMember{11, u"Eve"_s, std::nullopt, MemberRole::member, false, false};
    run(store().upsertRoom(group));
    for (qint64 room : {1, 2, 3, 4}) {
        run(store().insertPending(pendingMessage(room, u"p%1"_s.arg(room), 1)));
        markFailedMessage(room, u"f%1"_s.arg(room), 2);
    }

    run(store().setPeerBlocked(11, BlockedBy::me));
    EXPECT_EQ(run(store().roomById(1))->blocked, BlockedBy::me);
    EXPECT_EQ(run(store().roomById(2))->blocked, BlockedBy::me);
    EXPECT_EQ(run(store().roomById(3))->blocked, std::nullopt);
    EXPECT_EQ(run(store().roomById(4))->blocked, std::nullopt);
    // The pending p1 is dropped, while the failed f1 stays. Rooms 3 and 4 keep both, as neither is
    // a direct room with peer 11.
    EXPECT_EQ(clientIds(run(store().loadMessages(1, 10))), (QStringList{u"f1"_s}));
    EXPECT_EQ(clientIds(run(store().loadMessages(3, 10))), (QStringList{u"p3"_s, u"f3"_s}));
    EXPECT_EQ(clientIds(run(store().loadMessages(4, 10))), (QStringList{u"p4"_s, u"f4"_s}));

    // Lifting the block clears the mark but does not bring p1 back.
    run(store().setPeerBlocked(11, std::nullopt));
    EXPECT_EQ(run(store().roomById(1))->blocked, std::nullopt);
    EXPECT_EQ(clientIds(run(store().loadMessages(1, 10))), (QStringList{u"f1"_s}));
    // Being blocked by the peer marks the room in the same way but leaves its pending messages;
    // only a block of mine drops them.
    run(store().setPeerBlocked(12, BlockedBy::them));
    EXPECT_EQ(run(store().roomById(3))->blocked, BlockedBy::them);
    EXPECT_EQ(clientIds(run(store().loadMessages(3, 10))), (QStringList{u"p3"_s, u"f3"_s}));
}

TEST_F(ChatStoreRooms, PresenceChangesOnlyOnlineInTheStoredPeerText) {
    run(store().upsertRoom(directRoom(1, 11)));
    run(store().upsertRoom(directRoom(2, 12)));
    run(store().upsertRoom(groupRoom(3, u"G"_s)));
    // A peer stored by an older build, with its keys in another order and an extra one.
    run(store().database()->execute(u"UPDATE rooms SET peer = ? WHERE id = 2"_s,
                                    {uR"({"online":false,"id":12,"extra":[1.50],"displayName":"Old"})"_s}));

    run(store().setPeerOnline(11, true));
    run(store().setPeerOnline(12, true));
    // The texts are compared character by character. In room 2 the key order, the extra key and
    // the number 1.50 must survive, which parsing the peer and writing it out again would not
    // ensure. The group's peer is the JSON text null, not an SQL NULL, and has to stay that way.
    EXPECT_EQ(cell(u"SELECT peer FROM rooms WHERE id = 1"_s).text(),
              uR"({"id":11,"displayName":"Peer 11","bio":null,"avatar":null,"deleted":false,"online":true})"_s);
    EXPECT_EQ(cell(u"SELECT peer FROM rooms WHERE id = 2"_s).text(),
              uR"({"online":true,"id":12,"extra":[1.50],"displayName":"Old"})"_s);
    EXPECT_EQ(cell(u"SELECT peer FROM rooms WHERE id = 3"_s).text(), u"null"_s);
    EXPECT_TRUE(run(store().roomById(1))->peer->online);

    run(store().setPeerOnline(11, false));
    EXPECT_FALSE(run(store().roomById(1))->peer->online);
}

TEST_F(ChatStoreRooms, APeerIsFoundByItsNumberIdHoweverTheStoredTextWritesIt) {
    for (qint64 id : {1, 2, 3}) {
        run(store().upsertRoom(directRoom(id, 12)));
    }
    // The id is compared as a JSON number: 12.0 equals 12 and is found, while the string "12" in
    // room 3 is not a number and its row stays offline. The match does not rewrite 12.0 either.
    run(store().database()->execute(u"UPDATE rooms SET peer = ? WHERE id = 2"_s, {uR"({"id":12.0,"online":false})"_s}));
    run(store().database()->execute(u"UPDATE rooms SET peer = ? WHERE id = 3"_s, {uR"({"id":"12","online":false})"_s}));

    run(store().setPeerOnline(12, true));
    EXPECT_TRUE(run(store().roomById(1))->peer->online);
    EXPECT_EQ(cell(u"SELECT peer FROM rooms WHERE id = 2"_s).text(), uR"({"id":12.0,"online":true})"_s);
    EXPECT_EQ(cell(u"SELECT peer FROM rooms WHERE id = 3"_s).text(), uR"({"id":"12","online":false})"_s);
}

TEST_F(ChatStoreRooms, ARoomListIsSavedInOneBatchAsOneUpsertAtATimeWouldSaveIt) {
    ChatRoom stored = withLast(directRoom(1, 11, 45), preview(45, 10));
    stored.myLastReadSeq = 35;
    stored.lastDeletedAt = u"2026-01-01T00:00:00Z"_s;
    run(store().upsertRoom(stored));
    // An upsert does not store the deletion mark, so it is written directly to give the batch an
    // earlier mark to report.
    run(store().database()->execute(u"UPDATE rooms SET last_deleted_at = ? WHERE id = 1"_s, {*stored.lastDeletedAt}));
    run(store().upsertRoom(withLast(groupRoom(2, u"Team"_s), preview(3, 1))));
    run(store().hideRoom(2));

    ChatRoom older = withLast(directRoom(1, 11, 40), preview(40, 8));
    older.myLastReadSeq = 30;
    ChatRoom left = withLast(groupRoom(2, {}, std::nullopt), preview(4, 2));
    // Room 3 is listed twice: its second upsert finds what the first one wrote.
    const QList<ChatRoom> list{older, left, withLast(directRoom(3, 13), preview(1, 5)), withLast(directRoom(3, 13), preview(2, 6))};
    const QList<ChatStore::UpsertedRoom> saved = run(store().upsertRooms(list));

    ASSERT_EQ(saved.size(), 4);
    // There is one result per list entry, in list order. It tells whether a row existed before
    // that entry's upsert and which deletion mark it had, along with the hidden state and read
    // pointer after the merge: 35 is reported for room 1, not the incoming 30. Room 3 is new at
    // its first entry and stored at its second.
    EXPECT_TRUE(saved[0].wasStored);
    EXPECT_EQ(saved[0].lastDeletedAt, stored.lastDeletedAt);
    EXPECT_FALSE(saved[0].hidden);
    EXPECT_EQ(saved[0].myLastReadSeq, 35);
    EXPECT_TRUE(saved[1].wasStored);
    EXPECT_TRUE(saved[1].hidden);
    EXPECT_FALSE(saved[2].wasStored);
    EXPECT_EQ(saved[2].lastDeletedAt, std::nullopt);
    EXPECT_TRUE(saved[3].wasStored);
    EXPECT_EQ(run(store().roomById(3))->lastMessage->seq, 2);

    // The same rooms saved one at a time into a second store end the same.
    const QList<ChatRoom> batched{*run(store().roomById(1)), *run(store().roomById(2)), *run(store().roomById(3))};
    // From here on store() is the second store, so the batch's rooms had to be read before this.
    // The same setup is repeated, then the list is saved room by room in the same order.
    open(2);
    run(store().upsertRoom(stored));
    run(store().database()->execute(u"UPDATE rooms SET last_deleted_at = ? WHERE id = 1"_s, {*stored.lastDeletedAt}));
    run(store().upsertRoom(withLast(groupRoom(2, u"Team"_s), preview(3, 1))));
    run(store().hideRoom(2));
    for (const ChatRoom& room : list) {
        run(store().upsertRoom(room));
    }
    EXPECT_EQ((QList<ChatRoom>{*run(store().roomById(1)), *run(store().roomById(2)), *run(store().roomById(3))}), batched);
}

TEST_F(ChatStoreRooms, ARoomSavedAgainUnchangedIsNotWrittenAgain) {
    ChatRoom group = withLast(groupRoom(2, u"Team"_s), preview(3, 1));
    const QList<ChatRoom> list{withLast(directRoom(1, 11), preview(1, 1)), group};
    run(store().upsertRooms(list));
    const auto rowsWrittenBy = [&](QList<ChatRoom> rooms) {
        // SQLite's running count of changed rows belongs to the connection, so it is read on the
        // store's own. An UPDATE that sets equal values still counts, so a difference of 0 means
        // that no row was written at all.
        const auto totalChanges = [&] {
            return run(store().database()->run([](SqlConnection& c) { return sqlite3_total_changes(c.handle()); }));
        };
        const int before = totalChanges();
        run(store().upsertRooms(std::move(rooms)));
        return totalChanges() - before;
    };
    EXPECT_EQ(rowsWrittenBy(list), 0);
    EXPECT_EQ(*run(store().roomById(1)), list[0]);
    EXPECT_EQ(*run(store().roomById(2)), list[1]);

    // Any column that differs, a NULL against a value too, writes the row.
    group.mutedUntil = u"forever"_s;
    // The direct room is unchanged, so the single write is the group's.
    EXPECT_EQ(rowsWrittenBy({list[0], group}), 1);
    EXPECT_EQ(run(store().roomById(2))->mutedUntil, u"forever"_s);
    // Back from a value to NULL is tried as well, because a plain SQL inequality with NULL is
    // never true and would miss the change in both directions.
    group.mutedUntil.reset();
    EXPECT_EQ(rowsWrittenBy({list[0], group}), 1);
    EXPECT_EQ(run(store().roomById(2))->mutedUntil, std::nullopt);
}

TEST_F(ChatStoreRooms, ARoomThatFailsInABatchLeavesEveryRoomOfTheBatchAsItWas) {
    run(store().upsertRoom(withLast(directRoom(1, 11), preview(1, 1))));
    // Upserting room 1 now has to fail, because merging means parsing its stored preview.
    run(store().database()->execute(u"UPDATE rooms SET last_message = '{not json' WHERE id = 1"_s));

    // Room 2 stands before the broken room, so saving the batch piece by piece would leave it
    // behind. Its absence shows that the batch is undone as a whole.
    EXPECT_THROW(run(store().upsertRooms({withLast(directRoom(2, 12), preview(1, 1)), withLast(directRoom(1, 11), preview(2, 2))})),
                 FormatError);
    EXPECT_EQ(run(store().roomById(2)), std::nullopt);
}

TEST_F(ChatStoreRooms, RoomColumnsRoundTripThroughTheirRowForm) {
    ChatRoom direct = withLast(directRoom(1, 11, 3), preview(3, 2));
    direct.peer->avatar = MediaLink{u"p"_s, u"https://a/p"_s, at(120)};
    direct.blocked = BlockedBy::them;
    ChatRoom group = groupRoom(2, u"G"_s, MemberRole::admin);
    group.updatedAt = at(1);
    ChatRoom empty = groupRoom(3, u"Empty"_s);
    empty.members.clear();
    // Between them the three rooms cover a peer with a photo and a block, a group with a role but
    // no last message, and a group with no members.
    for (const ChatRoom& room : {direct, group, empty}) {
        run(store().upsertRoom(room));
        EXPECT_EQ(*run(store().roomById(room.id)), room);
    }
    // The deletion mark moves only once the deletions up to it are applied.
    ChatRoom marked = direct;
    marked.lastDeletedAt = u"2026-03-01T00:00:00.123456Z"_s;
    run(store().upsertRoom(marked));
    EXPECT_EQ(run(store().roomById(1))->lastDeletedAt, std::nullopt);

    // The round trip above would still pass if writing and reading changed together, so the stored
    // forms are fixed here: a JSON null for no peer, an SQL NULL for no members, capitals for kind
    // and role, small letters for the block.
    EXPECT_EQ(cell(u"SELECT peer FROM rooms WHERE id = 2"_s).text(), u"null"_s);
    EXPECT_TRUE(cell(u"SELECT members FROM rooms WHERE id = 3"_s).isNull());
    EXPECT_EQ(cell(u"SELECT kind FROM rooms WHERE id = 2"_s).text(), u"GROUP"_s);
    EXPECT_EQ(cell(u"SELECT my_role FROM rooms WHERE id = 2"_s).text(), u"ADMIN"_s);
    EXPECT_EQ(cell(u"SELECT blocked FROM rooms WHERE id = 1"_s).text(), u"them"_s);
}

TEST_F(ChatStoreRooms, MuteAndDeletionMarkAreSetPerRoom) {
    run(store().upsertRoom(directRoom(1, 11)));
    EXPECT_EQ(run(store().setMutedUntil(1, u"2026-03-02T00:00:00.000Z"_s)), 1);
    EXPECT_EQ(run(store().roomById(1))->mutedUntil, u"2026-03-02T00:00:00.000Z"_s);
    EXPECT_EQ(run(store().setMutedUntil(1, std::nullopt)), 1);
    EXPECT_EQ(run(store().roomById(1))->mutedUntil, std::nullopt);
    // This call moves the mark that an upsert leaves alone. The time is kept as the text it was
    // given, with its short fraction and its offset, and is not converted to UTC.
    EXPECT_EQ(run(store().setLastDeletedAt(1, u"2026-03-01T00:00:00.5+01:00"_s)), 1);
    EXPECT_EQ(run(store().roomById(1))->lastDeletedAt, u"2026-03-01T00:00:00.5+01:00"_s);
    EXPECT_EQ(run(store().setMutedUntil(404, u"forever"_s)), 0);
}
