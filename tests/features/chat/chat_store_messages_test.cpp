/*
 * Tests how chat messages are written to and read from the SQLite message table, and what each
 * write does to the room row beside it. Each test starts from an open store holding room 5, feeds
 * it server pages or pending messages through the store's asynchronous calls, which `run` waits
 * for, and then checks the result. Results are read back through the store or straight from the
 * table, so that a fault in loading cannot hide a fault in storing. The later tests follow the
 * contiguous run of sequence numbers per room, where the order of the writes matters because each
 * one starts from the state the last one left.
 */
#include "chat_store_fixture.h"

#include "core/db/database_error.h"
#include "core/util/error.h"

#include <sqlite3.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class ChatStoreMessages : public ChatStoreFixture {
protected:
    // The fixture opens the database and stores room 5, so every test can rely on that room row.
    // Any other room a test names has a row just when the test itself upserts it, which some tests
    // use to check writes for a room without one.
    ChatStoreMessages() {
        open();
        run(store().upsertRoom(directRoom(5, 12)));
    }

    // A wrong row count is reported without ending the test. With no row, `value(0)` gives a
    // default message instead of reading past the end, so the comparisons that follow fail
    // normally and do not crash.
    ChatMessage only(const QString& clientId) {
        const auto rows = rows_(clientId);
        EXPECT_EQ(rows.size(), 1) << clientId.toStdString();
        return rows.value(0);
    }

    // Reads the table directly through the codec, whatever the room or status of the row. The
    // codec and the client id are captured by value, so the lambda handed to the database does not
    // depend on this call's arguments.
    QList<ChatMessage> rows_(const QString& clientId) {
        return run(store().database()->run([codec = ChatRowCodec(outboxFolder()), clientId](SqlConnection& c) {
            QList<ChatMessage> found;
            SqlQuery q = c.query(u"SELECT * FROM messages WHERE client_id = ?"_s, clientId);
            while (q.next()) {
                found << codec.messageFromRow(q.row());
            }
            return found;
        }));
    }

    std::optional<ChatRoom> room(qint64 id = 5) { return run(store().roomById(id)); }
};

// A message without a seq is listed as -1, so unsent messages keep their place in the list and can
// be compared along with the sent ones.
QList<qint64> seqs(const QList<ChatMessage>& messages) {
    QList<qint64> list;
    for (const ChatMessage& m : messages) {
        list << m.seq.value_or(-1);
    }
    return list;
}

} // namespace

TEST_F(ChatStoreMessages, APageIsTheNewestSentMessagesAscendingThenTheUnsentOldestFirst) {
    QList<ChatMessage> history;
    // The history goes in newest first, so an ascending page cannot come from insertion order by
    // accident.
    for (qint64 seq = 80; seq >= 1; --seq) {
        history << serverMessage(5, seq);
    }
    run(store().storeServerMessages(5, history));
    // "later" is inserted before "earlier", so the unsent part must be ordered by creation time
    // (100 before 200). The message of room 6 must not leak into the page of room 5.
    run(store().insertPending(pendingMessage(5, u"later"_s, 200)));
    run(store().insertPending(pendingMessage(5, u"earlier"_s, 100)));
    run(store().insertPending(pendingMessage(6, u"other room"_s, 100)));

    const QList<ChatMessage> page = run(store().loadMessages(5, 50));
    // The limit of 50 counts sent messages alone: seqs 31 to 80 make 50, and both unsent ones come
    // on top, which gives 52.
    ASSERT_EQ(page.size(), 52);
    QList<qint64> expected;
    for (qint64 seq = 31; seq <= 80; ++seq) {
        expected << seq;
    }
    expected << -1 << -1;
    EXPECT_EQ(seqs(page), expected);
    EXPECT_EQ(page[50].clientId, u"earlier"_s);
    EXPECT_EQ(page[51].clientId, u"later"_s);
    EXPECT_EQ(run(store().maxSeq(5)), 80);
    EXPECT_EQ(run(store().minSeq(5)), 1);
    EXPECT_EQ(run(store().maxSeq(6)), std::nullopt);
    // Read for many rooms at once: a room of pending messages only, or of none, has no entry.
    EXPECT_EQ(run(store().contiguousSeq(5)), 80);
    EXPECT_EQ(run(store().contiguousSeqs({5, 6, 7})), (QHash<qint64, qint64>{{5, 80}}));
}

TEST_F(ChatStoreMessages, APendingMessageMovesItsRoomUpAndADuplicateStoresNothing) {
    ChatMessage message = pendingMessage(5, u"c1"_s, 30);
    message.replyTo = ReplyPreview{.id = u"m1"_s, .senderId = 2, .text = u"hi"_s};
    message.mentions = {2};
    message.outboxMedia = {outboxFile(u"a/b.jpg"_s)};
    run(store().insertPending(message));
    // The room's time follows the pending message from `at(0)` to `at(30)`, although nothing has
    // been sent yet.
    EXPECT_EQ(room()->updatedAt, at(30));
    EXPECT_EQ(only(u"c1"_s), message);
    EXPECT_EQ(run(store().pendingRoomId(u"c1"_s)), 5);

    // The client id is unique over the whole table, not per room, so the same id in room 6 must
    // fail as well. The second room also shows that the failed insert leaves no trace: its time
    // stays at `at(0)` and does not move to `at(40)`.
    run(store().upsertRoom(directRoom(6, 13)));
    try {
        run(store().insertPending(pendingMessage(6, u"c1"_s, 40)));
        // `FAIL` returns from the test, so this line is reached just when the insert wrongly
        // succeeded.
        FAIL() << "a stored client id must not be stored twice";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_UNIQUE);
    }
    EXPECT_EQ(room(6)->updatedAt, at(0));
    EXPECT_EQ(only(u"c1"_s), message);
}

TEST_F(ChatStoreMessages, TheServerConfirmsMyPendingRowByItsClientId) {
    ChatMessage pending = pendingMessage(5, u"c"_s, 30, u"draft"_s);
    pending.outboxMedia = {outboxFile(u"x.jpg"_s)};
    run(store().insertPending(pending));

    // The confirmation carries the pending row's client id and sender, and differs from it in
    // kind, time, text and attachments. Each of these must be taken from the server, since the
    // local draft is no longer what others see.
    ChatMessage confirmed = serverMessage(5, 7, kMe, u"c"_s);
    confirmed.kind = MessageKind::system;
    confirmed.system = SystemEvent{u"photo"_s, kMe, {}, std::nullopt};
    confirmed.media = {media(u"srv1"_s)};
    confirmed.createdAt = at(31);
    run(store().storeServerMessages(5, {confirmed}));

    const ChatMessage row = only(u"c"_s);
    EXPECT_EQ(row.status, MessageStatus::sent);
    EXPECT_EQ(row.id, u"m7"_s);
    EXPECT_EQ(row.seq, 7);
    EXPECT_EQ(row.createdAt, at(31));
    EXPECT_EQ(row.kind, MessageKind::system);
    EXPECT_EQ(row.system, confirmed.system);
    EXPECT_EQ(row.media, confirmed.media);
    // The upload list belongs to the unsent state. Once the row is sent, its attachments are the
    // server's media.
    EXPECT_TRUE(row.outboxMedia.isEmpty());
    EXPECT_EQ(row.text, confirmed.text);
    EXPECT_EQ(run(store().pendingMessages()), QList<ChatMessage>());
    // One row in the table proves that the pending row was turned into the sent one, not joined by
    // a second.
    EXPECT_EQ(cell(u"SELECT COUNT(*) FROM messages"_s).integer(), 1);
}

TEST_F(ChatStoreMessages, ALocalTombstoneStaysOneAndADeletedMessageArrivesAsOne) {
    ChatMessage message = serverMessage(5, 3);
    message.media = {media(u"a"_s)};
    message.replyTo = ReplyPreview{.id = u"m1"_s};
    message.mentions = {1};
    run(store().storeServerMessages(5, {message}));
    // Tombstoning returns the ids of the attachments the message held, read before they are
    // cleared from the row.
    EXPECT_EQ(run(store().tombstoneMessage(5, u"m3"_s)), (QList<QString>{u"a"_s}));

    // The server's copy is delivered again with its content and without the deleted flag. The
    // local deletion must win, or a page fetched before the server knew of it would bring the
    // message back.
    run(store().storeServerMessages(5, {message}));
    const ChatMessage tombstone = only(message.clientId);
    EXPECT_TRUE(tombstone.deleted);
    EXPECT_EQ(tombstone.text, std::nullopt);
    EXPECT_TRUE(tombstone.media.isEmpty());
    EXPECT_EQ(tombstone.replyTo, std::nullopt);
    EXPECT_TRUE(tombstone.mentions.isEmpty());

    // This message is deleted on arrival yet still carries text and media. The content must be
    // dropped on the first insert too, while the system event stays.
    ChatMessage deleted = serverMessage(5, 4);
    deleted.deleted = true;
    deleted.media = {media(u"b"_s)};
    deleted.kind = MessageKind::system;
    deleted.system = SystemEvent{u"left"_s, 2, {}, std::nullopt};
    run(store().storeServerMessages(5, {deleted}));
    const ChatMessage arrived = only(deleted.clientId);
    EXPECT_TRUE(arrived.deleted);
    EXPECT_EQ(arrived.text, std::nullopt);
    EXPECT_TRUE(arrived.media.isEmpty());
    EXPECT_EQ(arrived.system, deleted.system);
}

TEST_F(ChatStoreMessages, StoredMessagesBringTheRoomsPreviewAndLastSeqUpToDate) {
    // The page is out of order with seq 4 in the middle, so the preview must come from the highest
    // seq and not from the last message of the page.
    run(store().storeServerMessages(5, {serverMessage(5, 2), serverMessage(5, 4), serverMessage(5, 3)}));
    LastMessagePreview four = preview(4, 4);
    four.text = u"text 4"_s;
    EXPECT_EQ(room()->lastMessage, four);
    EXPECT_EQ(room()->lastSeq, 4);
    EXPECT_EQ(room()->updatedAt, at(4));

    // An older page leaves the preview alone.
    run(store().storeServerMessages(5, {serverMessage(5, 1)}));
    EXPECT_EQ(room()->lastMessage, four);

    // The same seq, now deleted on the server, turns the preview into a deleted one.
    ChatMessage deleted = serverMessage(5, 4);
    deleted.deleted = true;
    run(store().storeServerMessages(5, {deleted}));
    EXPECT_TRUE(room()->lastMessage->deleted);
    EXPECT_EQ(room()->lastMessage->text, std::nullopt);

    // Attachments appear in the preview by kind and name.
    ChatMessage withMedia = serverMessage(5, 9);
    withMedia.media = {media(u"p"_s, ChatMediaKind::video)};
    run(store().storeServerMessages(5, {withMedia}));
    EXPECT_EQ(room()->lastMessage->media, (QList<ReplyMediaRef>{{ChatMediaKind::video, u"p.bin"_s}}));
    EXPECT_EQ(room()->lastSeq, 9);

    // Messages of a room that is not stored are kept without a room row.
    run(store().storeServerMessages(77, {serverMessage(77, 1)}));
    EXPECT_EQ(run(store().loadMessages(77, 10)).size(), 1);
    EXPECT_EQ(room(77), std::nullopt);
    // An empty page has no newest message to build a preview from, and must be accepted without an
    // error.
    run(store().storeServerMessages(5, {}));
}

TEST_F(ChatStoreMessages, StatusStepsTouchOnlyRowsOfTheStatusTheyLookFor) {
    run(store().storeServerMessages(5, {serverMessage(5, 1, kMe, u"sent"_s)}));
    ChatMessage pending = pendingMessage(5, u"pending"_s, 10);
    pending.outboxMedia = {outboxFile(u"p.jpg"_s)};
    run(store().insertPending(pending));
    ChatMessage failed = pendingMessage(5, u"failed"_s, 11);
    failed.outboxMedia = {outboxFile(u"f.jpg"_s)};
    run(store().insertPending(failed));
    run(store().markFailed(u"failed"_s));

    // Whole rows are compared, not single fields, so a step that touches any column of any row is
    // noticed.
    const auto snapshot = [&] { return rows(u"SELECT * FROM messages ORDER BY rowid"_s); };
    const auto before = snapshot();
    const auto unchangedBy = [&](const char* step, QCoro::Task<> task) {
        run(std::move(task));
        EXPECT_EQ(snapshot(), before) << step;
    };
    // Uploads would be forgotten here if the row were still pending. Since it has already failed,
    // even that flag must change nothing.
    unchangedBy("markFailed of a failed row", store().markFailed(u"failed"_s, true));
    unchangedBy("markFailed of a sent row", store().markFailed(u"sent"_s));
    unchangedBy("retryFailed of a pending row", store().retryFailed(u"pending"_s));
    unchangedBy("retryFailed of a sent row", store().retryFailed(u"sent"_s));
    unchangedBy("replaceOutboxMedia of a failed row", store().replaceOutboxMedia(u"failed"_s, 0, outboxFile(u"z"_s)));
    // The pending message has one attachment, so index 1 is the first one past the end and index
    // -1 lies before the start. Both must be ignored without an error.
    unchangedBy("replaceOutboxMedia past the end", store().replaceOutboxMedia(u"pending"_s, 1, outboxFile(u"z"_s)));
    unchangedBy("replaceOutboxMedia before the start", store().replaceOutboxMedia(u"pending"_s, -1, outboxFile(u"z"_s)));
    // Calls that return something report the mismatch in their result: no message for a sent row,
    // zero deleted rows and no pending room for a failed one.
    EXPECT_EQ(run(store().takeUnsent(u"sent"_s)), std::nullopt);
    EXPECT_EQ(run(store().unsentByClientId(u"sent"_s)), std::nullopt);
    EXPECT_EQ(run(store().deletePending(u"failed"_s)), 0);
    EXPECT_EQ(run(store().pendingRoomId(u"failed"_s)), std::nullopt);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ChatStoreMessages, FailingRetryingAndTakingUnsentMessages) {
    ChatMessage message = pendingMessage(5, u"c"_s, 10);
    // The first attachment is already uploaded, with ids and a failure count of 2. The steps below
    // show which of these values survive each change of status.
    OutboxMedia first = outboxFile(u"1.jpg"_s);
    first.mediaId = u"up1"_s;
    first.thumbId = u"th1"_s;
    first.failures = 2;
    message.outboxMedia = {first, outboxFile(u"2.jpg"_s)};
    run(store().insertPending(message));

    OutboxMedia uploaded = outboxFile(u"2.jpg"_s);
    uploaded.mediaId = u"up2"_s;
    run(store().replaceOutboxMedia(u"c"_s, 1, uploaded));
    EXPECT_EQ(only(u"c"_s).outboxMedia[1], uploaded);

    run(store().markFailed(u"c"_s));
    EXPECT_EQ(only(u"c"_s).status, MessageStatus::failed);
    // Failing without the forget flag keeps the attachment as it was, ids and count of 2 included.
    EXPECT_EQ(only(u"c"_s).outboxMedia[0], first);

    // A retry keeps what was uploaded and starts counting failures again.
    run(store().retryFailed(u"c"_s));
    ChatMessage retried = only(u"c"_s);
    EXPECT_EQ(retried.status, MessageStatus::pending);
    EXPECT_EQ(retried.outboxMedia[0].mediaId, u"up1"_s);
    EXPECT_EQ(retried.outboxMedia[0].failures, 0);

    // Forgetting uploads clears every uploaded id, so that all is uploaded again.
    run(store().markFailed(u"c"_s, true));
    for (const OutboxMedia& item : only(u"c"_s).outboxMedia) {
        EXPECT_EQ(item.mediaId, std::nullopt);
        EXPECT_EQ(item.thumbId, std::nullopt);
        EXPECT_EQ(item.failures, 0);
    }
    // The failed message is still unsent with media, so it is listed here, while the list of
    // pending messages leaves it out.
    EXPECT_EQ(run(store().unsentWithMedia()).size(), 1);
    EXPECT_EQ(run(store().pendingMessages()).size(), 0);

    // Taking hands over the message and removes its row in one step, also when the message has
    // failed.
    const auto taken = run(store().takeUnsent(u"c"_s));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->outboxMedia.size(), 2);
    EXPECT_TRUE(rows_(u"c"_s).isEmpty());
}

TEST_F(ChatStoreMessages, PendingDeletionsSpareFailedMessages) {
    run(store().upsertRoom(directRoom(6, 13)));
    run(store().insertPending(pendingMessage(5, u"p1"_s, 1)));
    run(store().insertPending(pendingMessage(5, u"p2"_s, 2)));
    // Inserted third but with the earliest time, and in another room. It must come first below,
    // which shows that pending messages are ordered by time across rooms.
    run(store().insertPending(pendingMessage(6, u"p3"_s, 0)));
    run(store().insertPending(pendingMessage(5, u"f1"_s, 3)));
    run(store().markFailed(u"f1"_s));
    EXPECT_EQ(clientIds(run(store().pendingMessages())), (QStringList{u"p3"_s, u"p1"_s, u"p2"_s}));

    // The result is the number of deleted rows: p1 and p2. The failed f1 belongs to the same room
    // but stays for the user to retry or remove.
    EXPECT_EQ(run(store().deleteRoomPending(5)), 2);
    EXPECT_EQ(run(store().deletePending(u"p3"_s)), 1);
    EXPECT_EQ(clientIds(run(store().loadMessages(5, 10))), (QStringList{u"f1"_s}));
}

TEST_F(ChatStoreMessages, FreshLinksReplaceStoredAttachmentsOfTheSameIdOnly) {
    ChatMessage message = serverMessage(5, 1);
    message.media = {media(u"a"_s, ChatMediaKind::image, 1), media(u"b"_s, ChatMediaKind::file, 1)};
    run(store().storeServerMessages(5, {message}));

    // The list holds two entries for id "a" and one for an id the message does not have. The last
    // entry for "a" wins, the unknown id adds nothing, and attachment "b" keeps its old link.
    ChatMedia freshA = media(u"a"_s, ChatMediaKind::image, 500);
    freshA.url = u"https://media.invalid/a?v=1"_s;
    ChatMedia laterA = freshA;
    laterA.url = u"https://media.invalid/a?v=2"_s;
    run(store().updateMediaLinks(5, u"m1"_s, {freshA, media(u"zzz"_s), laterA}));
    const ChatMessage updated = only(message.clientId);
    EXPECT_EQ(updated.media, (QList<ChatMedia>{laterA, message.media[1]}));

    // A deleted message keeps no links to refresh.
    run(store().tombstoneMessage(5, u"m1"_s));
    run(store().updateMediaLinks(5, u"m1"_s, {freshA}));
    EXPECT_TRUE(only(message.clientId).media.isEmpty());
    // An unknown message id is no error. The call just has to return.
    run(store().updateMediaLinks(5, u"nope"_s, {freshA}));
}

TEST_F(ChatStoreMessages, ATombstoneReachesRepliesAndTheLastMessageButNotTheRoomsTime) {
    run(store().upsertRoom(withLast(directRoom(5, 12), preview(2, 2))));
    ChatMessage quoted = serverMessage(5, 1);
    quoted.media = {media(u"x"_s), media(u"y"_s)};
    ChatMessage reply = serverMessage(5, 2);
    reply.replyTo = ReplyPreview{.id = u"m1"_s, .senderId = 2, .text = u"text 1"_s,
                                 .media = {{ChatMediaKind::image, u"x.bin"_s}}};
    run(store().storeServerMessages(5, {quoted, reply}));
    // Taken after the page is stored, because storing it may itself move the room's time. From
    // here on neither tombstone may change it.
    const Timestamp updatedAt = room()->updatedAt;

    EXPECT_EQ(run(store().tombstoneMessage(5, u"m1"_s)), (QList<QString>{u"x"_s, u"y"_s}));
    // Of the quote just the id and the deleted flag remain; the quoted sender, text and media are
    // gone, so nothing of the deleted message can be read from its reply.
    EXPECT_EQ(only(reply.clientId).replyTo, (ReplyPreview{.id = u"m1"_s, .deleted = true}));
    // The raw JSON is compared as well, since reading it through the codec would hide leftover
    // keys.
    EXPECT_EQ(cell(u"SELECT reply_to FROM messages WHERE id = 'm2'"_s).text(), uR"({"id":"m1","deleted":true})"_s);
    // The room's last message is m2, which merely quotes the deleted m1, so the preview is not
    // deleted.
    EXPECT_FALSE(room()->lastMessage->deleted);

    // m2 has no attachments, so the list of media ids is empty, although the message was found and
    // deleted.
    EXPECT_EQ(run(store().tombstoneMessage(5, u"m2"_s)), QList<QString>());
    LastMessagePreview tombstone = preview(2, 2, 2, true);
    EXPECT_EQ(room()->lastMessage, tombstone);
    EXPECT_EQ(room()->updatedAt, updatedAt);
    EXPECT_EQ(room()->lastSeq, 2);
}

TEST_F(ChatStoreMessages, ALocalTombstoneDeliveredAgainKeepsTheRoomsPreviewDeleted) {
    ChatMessage message = serverMessage(5, 3);
    message.media = {media(u"a"_s)};
    run(store().storeServerMessages(5, {message}));
    run(store().tombstoneMessage(5, u"m3"_s));

    // The page brings an older message first and then the tombstoned one, still undeleted. Seq 3
    // is the newest, so the preview is built again, and it must come from the stored row and not
    // from the incoming message.
    run(store().storeServerMessages(5, {serverMessage(5, 2), message}));
    LastMessagePreview tombstone = preview(3, 3, 2, true);
    EXPECT_EQ(room()->lastMessage, tombstone);
    EXPECT_EQ(room()->updatedAt, at(3));
}

TEST_F(ChatStoreMessages, ATombstoneReachesOnlyTheRepliesThatQuoteExactlyItsId) {
    // Ids as a server might send them: with a quote, a backslash, pattern characters.
    const QStringList ids{u"a\"b"_s, u"a\"c"_s, u"a\\b"_s, u"A_1"_s, u"a_1"_s, u"AX1"_s, u"a%1"_s};
    qint64 seq = 0;
    QList<ChatMessage> page;
    for (const QString& id : ids) {
        // Each id takes two neighbouring seqs, the quoted message and its reply. The reply to
        // `ids[i]` is therefore `page[2 * i + 1]`, which the check at the end relies on.
        ChatMessage quoted = serverMessage(5, ++seq);
        quoted.id = id;
        ChatMessage reply = serverMessage(5, ++seq);
        reply.replyTo = ReplyPreview{.id = id, .senderId = 2, .text = u"quoted"_s};
        page << quoted << reply;
    }
    run(store().storeServerMessages(5, page));

    for (const QString& id : {u"a\"b"_s, u"A_1"_s}) {
        run(store().tombstoneMessage(5, id));
    }
    for (int i = 0; i < ids.size(); ++i) {
        const ChatMessage reply = only(page[2 * i + 1].clientId);
        const bool deleted = ids[i] == u"a\"b"_s || ids[i] == u"A_1"_s;
        EXPECT_EQ(reply.replyTo->deleted, deleted) << ids[i].toStdString();
        EXPECT_EQ(reply.replyTo->text.has_value(), !deleted) << ids[i].toStdString();
    }
}

TEST_F(ChatStoreMessages, TombstoningAnUnknownOrPendingIdChangesNothing) {
    run(store().storeServerMessages(5, {serverMessage(5, 1)}));
    run(store().insertPending(pendingMessage(5, u"p"_s, 3)));
    const auto before = rows(u"SELECT * FROM messages ORDER BY rowid"_s);
    const auto roomBefore = room();
    EXPECT_EQ(run(store().tombstoneMessage(5, u"nope"_s)), QList<QString>());
    // The null id is tried while a pending row is stored. It must match neither that row nor the
    // sent one.
    EXPECT_EQ(run(store().tombstoneMessage(5, QString())), QList<QString>());
    EXPECT_EQ(rows(u"SELECT * FROM messages ORDER BY rowid"_s), before);
    EXPECT_EQ(room(), roomBefore);
}

TEST_F(ChatStoreMessages, RowsReadTheirMediaByStatus) {
    run(store().insertPending(pendingMessage(5, u"p"_s, 1)));
    EXPECT_TRUE(only(u"p"_s).outboxMedia.isEmpty());
    // A sent row ignores anything that looks like outbox media, and the reverse.
    run(store().storeServerMessages(5, {serverMessage(5, 1, 2, u"s"_s)}));
    const QString outboxJson = uR"([{"kind":"IMAGE","path":"a.jpg","mime":"image/jpeg","size":1}])"_s;
    // Sent and unsent rows keep their attachments in the same `media` column, and the status
    // decides how it is read. Outbox JSON under a sent row must be rejected, not taken for server
    // media.
    run(store().database()->execute(u"UPDATE messages SET media = ? WHERE client_id = 's'"_s, {outboxJson}));
    EXPECT_THROW(only(u"s"_s), FormatError);
    run(store().database()->execute(u"UPDATE messages SET media = NULL WHERE client_id = 's'"_s));
    EXPECT_TRUE(only(u"s"_s).media.isEmpty());
    // An unknown status fails the whole page. The row is neither skipped nor given a default
    // status.
    run(store().database()->execute(u"UPDATE messages SET status = 'lost' WHERE client_id = 's'"_s));
    EXPECT_THROW(run(store().loadMessages(5, 10)), FormatError);
}

// The run of known messages, from which catch-up goes on: what each kind of write does to it.
TEST_F(ChatStoreMessages, TheRunOfKnownMessagesGrowsOnlyWithoutAHole) {
    using Outcome = ChatStore::IncomingMessage::Outcome;
    // From a run of 1..3, one write a step.
    struct Step {
        const char* what;
        std::function<void()> write;
        std::optional<qint64> run;
    };
    // The returned lambda is called later from the table, when these parameters no longer exist,
    // so it copies them.
    const auto incoming = [this](qint64 seq, bool checkGap, Outcome expected) {
        return [=, this] {
            EXPECT_EQ(run(store().storeIncomingMessage(serverMessage(5, seq), kMe, checkGap, false)).outcome, expected) << seq;
        };
    };
    // The same messages go in either as an ordinary page or as a catch-up page. Just the second
    // kind may carry the run across holes within the page.
    const auto page = [this](QList<qint64> seqs, bool catchUp) {
        return [=, this] {
            QList<ChatMessage> messages;
            for (const qint64 seq : seqs) {
                messages << serverMessage(5, seq);
            }
            run(catchUp ? store().storeCatchUpPages({{5, messages}}) : store().storeServerMessages(5, messages));
        };
    };
    // The stored seqs explain the numbers. After seq 9 goes in unchecked, the room holds 1 to 4
    // and 9, so the run ends at 4. Page 5, 6 joins it and gives 6; page 20 does not touch it.
    // Catch-up with 8 and 10 moves it to 10 although 7 is absent. Page 11, 21 begins right after
    // 10 and passes the stored last message 20, so the run ends at 21.
    const Step steps[] = {
        {"the next message extends the run", incoming(4, true, Outcome::stored), 4},
        {"a message past a hole is refused while the gap is checked", incoming(9, true, Outcome::gap), 4},
        {"stored past the hole unchecked, it leaves the run", incoming(9, false, Outcome::stored), 4},
        {"a message already in the run leaves it", incoming(2, true, Outcome::stored), 4},
        {"an older page leaves the run", page({1}, false), 4},
        {"a page that reaches the run extends it", page({5, 6}, false), 6},
        {"a page clear of the run leaves it", page({20}, false), 6},
        {"a catch-up page extends it to its newest, holes and all", page({8, 10}, true), 10},
        {"a page that reaches the run and passes the last message extends it", page({11, 21}, false), 21},
        {"hiding the room deletes its messages and their run", [this] { run(store().hideRoom(5)); }, std::nullopt},
    };
    // The starting run is laid down by a catch-up page, before any step looks at it.
    page({1, 2, 3}, true)();
    ASSERT_EQ(run(store().contiguousSeq(5)), 3);
    for (const Step& step : steps) {
        step.write();
        EXPECT_EQ(run(store().contiguousSeq(5)), step.run) << step.what;
    }
}

// Catch-up pages of several rooms stored together: each page reaches its own room and run,
// and a page that fails takes the whole batch back, so no run is left ahead of what is stored.
TEST_F(ChatStoreMessages, CatchUpPagesStoredTogetherLandInTheirOwnRoomsOrNotAtAll) {
    run(store().upsertRoom(directRoom(6, 13)));
    const auto page = [](qint64 roomId, qint64 from, qint64 to) {
        QList<ChatMessage> messages;
        for (qint64 seq = from; seq <= to; ++seq) {
            messages << serverMessage(roomId, seq);
        }
        return messages;
    };
    run(store().storeServerMessages(5, page(5, 1, 1)));
    run(store().storeServerMessages(6, page(6, 1, 1)));
    // Room 5 appears twice in one batch, with room 6 between. Both of its pages must count in
    // turn: 2 to 4 and then 5 to 6 bring its run from 1 to 6.
    run(store().storeCatchUpPages({{5, page(5, 2, 4)}, {6, page(6, 2, 3)}, {5, page(5, 5, 6)}}));
    EXPECT_EQ(seqs(run(store().loadMessages(5, 10))), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(seqs(run(store().loadMessages(6, 10))), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(run(store().contiguousSeqs({5, 6})), (QHash<qint64, qint64>{{5, 6}, {6, 3}}));
    EXPECT_EQ(room(5)->lastSeq, 6);
    EXPECT_EQ(room(6)->lastMessage->seq, 3);

    // Room 6's messages are refused: room 5's page of the same batch is not kept either.
    run(store().database()->execute(
        u"CREATE TEMP TRIGGER refuse_room_6 BEFORE INSERT ON messages WHEN NEW.room_id = 6 BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    // Room 5's page comes first, so its rows 7 and 8 are written before room 6 is refused. That
    // order is what makes the test show a rollback; with room 6 first there would be nothing to
    // undo.
    EXPECT_THROW(run(store().storeCatchUpPages({{5, page(5, 7, 8)}, {6, page(6, 4, 5)}})), DatabaseError);
    EXPECT_EQ(seqs(run(store().loadMessages(5, 10))), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(run(store().contiguousSeqs({5, 6})), (QHash<qint64, qint64>{{5, 6}, {6, 3}}));
    EXPECT_EQ(room(5)->lastSeq, 6);
}
