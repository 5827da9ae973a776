/*
 * Exercises the chat store where rows collide or could match too loosely: quoted ids that resemble
 * a deleted one, client ids shared between senders or rooms, and a database file marked as newer.
 * Server messages go in through storeServerMessages and the user's own through insertPending, and
 * the results are read back through the store or, for reply previews, straight from the messages
 * table. The fixture opens the store and adds direct rooms 5 and 6 before each test, so a test can
 * put the same id in both and see that work in one leaves the other alone.
 */
#include "chat_store_fixture.h"

#include "support/log_capture.h"

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

// Each case here once went wrong: the store lost or corrupted a message, or chat
// stopped working.

namespace {

class ChatStoreFaults : public ChatStoreFixture {
protected:
    ChatStoreFaults() {
        open();
        run(store().upsertRoom(directRoom(5, 2)));
        run(store().upsertRoom(directRoom(6, 3)));
    }

    // Gives nullopt both for a missing row and for a row without a reply, so callers assert on the
    // result before reading it. The codec and the id are captured by value, so the lambda needs
    // nothing from the fixture while it runs.
    std::optional<ReplyPreview> replyOf(const QString& clientId) {
        return run(store().database()->run([codec = ChatRowCodec(outboxFolder()), clientId](SqlConnection& c) {
            SqlQuery q = c.query(u"SELECT * FROM messages WHERE client_id = ?"_s, clientId);
            return q.next() ? codec.messageFromRow(q.row()).replyTo : std::nullopt;
        }));
    }
};

ChatMessage replyTo(ChatMessage message, const QString& quotedId) {
    message.replyTo = ReplyPreview{.id = quotedId, .senderId = 2, .text = u"quoted"_s};
    return message;
}

} // namespace

// The quoted id is server input: it must match exactly, never as a LIKE pattern
// ("_" and "%" are wildcards there) nor without regard to case.
TEST_F(ChatStoreFaults, DeletingAMessageMarksOnlyTheRepliesThatQuoteExactlyIt) {
    struct Reply {
        const char* clientId;
        qint64 room;
        const char* quotes;
        bool shownDeleted;
    };
    // "m_10" would be caught by a prefix or substring match, and the last entry by a match that
    // ignores the room.
    const QList<Reply> replies{
        {"exact", 5, "m_1", true},
        {"wildcard underscore", 5, "mx1", false},
        {"other case", 5, "M_1", false},
        {"longer id", 5, "m_10", false},
        {"other room", 6, "m_1", false},
    };
    // Counts on across both rooms, giving the replies ids m11 to m15, none of which equals a
    // quoted id.
    qint64 seq = 10;
    for (const Reply& reply : replies) {
        run(store().storeServerMessages(reply.room,
                                        {replyTo(serverMessage(reply.room, ++seq, 2, QString::fromLatin1(reply.clientId)),
                                                 QString::fromLatin1(reply.quotes))}));
    }
    // No message with id m_1 was ever stored; the replies must be marked from the quoted id alone.
    run(store().tombstoneMessage(5, u"m_1"_s));

    for (const Reply& reply : replies) {
        const auto preview = replyOf(QString::fromLatin1(reply.clientId));
        ASSERT_TRUE(preview) << reply.clientId;
        EXPECT_EQ(preview->deleted, reply.shownDeleted) << reply.clientId;
        // Marking a quote as deleted also removes its text, while the other replies keep theirs.
        EXPECT_EQ(preview->text.has_value(), !reply.shownDeleted) << reply.clientId;
    }

    // A percent sign in the id matches nothing else either.
    run(store().storeServerMessages(5, {replyTo(serverMessage(5, 40, 2, u"pct"_s), u"abc"_s)}));
    run(store().tombstoneMessage(5, u"%"_s));
    EXPECT_FALSE(replyOf(u"pct"_s)->deleted);
}

TEST_F(ChatStoreFaults, AnotherSendersMessageWithMyClientIdNeverOverwritesMyPendingRow) {
    ChatMessage mine = pendingMessage(5, u"shared-id"_s, 1, u"my words"_s);
    mine.outboxMedia = {outboxFile(u"photo.jpg"_s)};
    run(store().insertPending(mine));

    ChatMessage theirs = serverMessage(5, 8, 2, u"shared-id"_s);
    theirs.text = u"their words"_s;
    run(store().storeServerMessages(5, {theirs}));

    const auto stillMine = run(store().unsentByClientId(u"shared-id"_s));
    ASSERT_TRUE(stillMine);
    // Compares the whole record, so the text, the status and the attached outbox file must all be
    // unchanged.
    EXPECT_EQ(*stillMine, mine);
    EXPECT_EQ(clientIds(run(store().pendingMessages())), (QStringList{u"shared-id"_s}));

    // Their message is kept too, and my own confirmation still finds my row.
    const QList<ChatMessage> page = run(store().loadMessages(5, 10));
    ASSERT_EQ(page.size(), 2);
    // Their message comes first because it has a seq and the pending one has none.
    EXPECT_EQ(page[0].text, u"their words"_s);
    EXPECT_EQ(page[0].senderId, 2);
    // The same client id, but now from kMe, is the server's confirmation. It takes over the
    // pending row instead of adding one, so the room still holds two messages.
    run(store().storeServerMessages(5, {serverMessage(5, 9, kMe, u"shared-id"_s)}));
    EXPECT_EQ(run(store().pendingMessages()), QList<ChatMessage>());
    EXPECT_EQ(run(store().loadMessages(5, 10)).size(), 2);
}

TEST_F(ChatStoreFaults, AMessageWhoseClientIdStandsInAnotherRowDoesNotRollBackItsPage) {
    // The client id of a message of room 6, and another message of the same sender.
    run(store().storeServerMessages(6, {serverMessage(6, 1, 2, u"taken"_s)}));
    run(store().storeServerMessages(5, {serverMessage(5, 1, 2, u"reused"_s)}));

    ChatMessage clash = serverMessage(5, 3, 2, u"taken"_s);
    ChatMessage reuse = serverMessage(5, 4, 2, u"reused"_s);
    // Both clashing messages sit between two ordinary ones in a single call, so if one clash undid
    // the batch, seq 2 and 5 would be missing too.
    run(store().storeServerMessages(5, {serverMessage(5, 2), clash, reuse, serverMessage(5, 5)}));

    QList<qint64> stored;
    for (const ChatMessage& m : run(store().loadMessages(5, 10))) {
        stored << m.seq.value_or(-1);
        // The text is built from the seq, so a row overwritten by another message would show the
        // wrong number.
        EXPECT_EQ(m.text, u"text %1"_s.arg(*m.seq));
    }
    EXPECT_EQ(stored, (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(run(store().loadMessages(6, 10)).size(), 1);
    EXPECT_EQ(run(store().roomById(5))->lastSeq, 5);

    // Delivered again (a catch-up overlapping the socket), nothing is stored twice,
    // and a deletion of the clashing message still reaches its row.
    clash.deleted = true;
    run(store().storeServerMessages(5, {clash, reuse}));
    const QList<ChatMessage> again = run(store().loadMessages(5, 10));
    EXPECT_EQ(again.size(), 5);
    // The rows are seq 1 to 5 in order, so index 2 is seq 3, the clashing message, and index 3
    // below is seq 4.
    EXPECT_TRUE(again[2].deleted);
    EXPECT_EQ(run(store().tombstoneMessage(5, u"m4"_s)), QList<QString>());
    EXPECT_TRUE(run(store().loadMessages(5, 10))[3].deleted);
    // The row in room 6 that holds the client id "taken" must not receive the deletion meant for
    // room 5.
    EXPECT_FALSE(run(store().loadMessages(6, 10))[0].deleted);
}

// While the pending row holds "p", their message has to be stored under another key. Taking the
// pending row out frees "p", and the second delivery must still recognise the stored message
// instead of adding it again under "p".
TEST_F(ChatStoreFaults, AMessageKeptUnderAKeyOfItsOwnIsNotStoredTwiceOnceItsClientIdIsFree) {
    run(store().insertPending(pendingMessage(5, u"p"_s, 1)));
    const ChatMessage theirs = serverMessage(5, 3, 2, u"p"_s);
    run(store().storeServerMessages(5, {theirs}));
    run(store().takeUnsent(u"p"_s));
    run(store().storeServerMessages(5, {theirs}));
    EXPECT_EQ(run(store().loadMessages(5, 10)).size(), 1);
}

TEST_F(ChatStoreFaults, ALatestMessageStoredUnderAnotherKeyStillBecomesTheRoomsPreview) {
    run(store().storeServerMessages(6, {serverMessage(6, 1, 2, u"taken"_s)}));
    // Seq 7 is the newest in room 5, but its client id already belongs to a row of room 6, so a
    // preview looked up by client id alone could pick the wrong message.
    ChatMessage clash = serverMessage(5, 7, 2, u"taken"_s);
    clash.text = u"newest"_s;
    run(store().storeServerMessages(5, {serverMessage(5, 6), clash}));
    const ChatRoom room = *run(store().roomById(5));
    EXPECT_EQ(room.lastMessage->seq, 7);
    EXPECT_EQ(room.lastMessage->text, u"newest"_s);
}

TEST_F(ChatStoreFaults, ADatabaseOfANewerBuildDoesNotStopChat) {
    // The store lets go of the file before the test opens it directly, and that second handle is
    // closed in turn before open() below.
    runTask(store().close());
    // Make the user's file look written by a newer build.
    {
        auto database = runTask(m_holder.factory->openDatabase(databasePath(), DatabaseSchema{7, {}, {}}));
        runTask(database->close());
    }
    LogCapture log;
    open();
    // The room is written again, so the test does not depend on rows from before the file was
    // changed.
    run(store().upsertRoom(withLast(directRoom(5, 2), preview(1, 1))));
    run(store().insertPending(pendingMessage(5, u"works"_s, 2)));
    EXPECT_EQ(clientIds(run(store().pendingMessages())), (QStringList{u"works"_s}));
    EXPECT_EQ(log.lines().size(), 1);
}
