/*
 * Turns lists of messages, oldest first, into display rows and checks their separators, names,
 * times, read ticks, quotes, reply rights, keys and upload notes. The first tests call
 * buildMessageRows, which works out a whole list from nothing. The later ones use
 * MessageRowBuilder, which remembers its last build and can hand back rows it made before. There
 * the full build is the yardstick: whatever the builder reuses, its rows must equal those of
 * buildMessageRows for the same input.
 */
#include "features/chat/ui/message_rows.h"

#include "chat_ui_fixtures.h"
#include "features/chat/ui/message_action_rules.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// Noon on 15 March. A fixed present keeps "Today" and "Yesterday" in the expected texts
// independent of the day the tests run.
const QDateTime kNow = localTime(15, 12);

std::vector<MessageRow> rowsOf(const ChatRoom& room, const QList<ChatMessage>& messages) {
    return buildMessageRows(kEnglish, room, messages, kMe, kNow);
}

} // namespace

// A row gets a separator when it is the first one or falls on another calendar day than the row
// before it. The text is relative to kNow: the 15th is "Today", the 14th "Yesterday", and the 13th
// is written as a date.
TEST(MessageRows, DaySeparatorsAboveTheOldestAndAtEachNewDay) {
    const std::vector<MessageRow> rows = rowsOf(groupRoom(), {
        sentMessage(1, kAnn, QStringLiteral("a"), localTime(13, 23, 50)),
        sentMessage(2, kAnn, QStringLiteral("b"), localTime(13, 23, 59)),
        sentMessage(3, kBo, QStringLiteral("c"), localTime(14, 0, 1)),
        sentMessage(4, kMe, QStringLiteral("d"), localTime(15, 8)),
        sentMessage(5, kMe, QStringLiteral("e"), localTime(15, 9)),
    });
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].daySeparator, QStringLiteral("03.13"));
    EXPECT_EQ(rows[1].daySeparator, std::nullopt);
    // Only two minutes after the message at 23:59, but past midnight: the calendar day decides,
    // not the time between the messages.
    EXPECT_EQ(rows[2].daySeparator, QStringLiteral("Yesterday"));
    EXPECT_EQ(rows[3].daySeparator, QStringLiteral("Today"));
    EXPECT_EQ(rows[4].daySeparator, std::nullopt);
    EXPECT_EQ(rows[4].timeText, QStringLiteral("09:00"));
}

// A name stands where a run begins. The run ends with another sender, another day or a system
// line, and the next message then carries a name again.
TEST(MessageRows, SenderNamesOncePerRunOfOneMemberOnOneDay) {
    const std::vector<MessageRow> rows = rowsOf(groupRoom(), {
        sentMessage(1, kAnn, QStringLiteral("a"), localTime(15, 8)),
        sentMessage(2, kAnn, QStringLiteral("b"), localTime(15, 8, 1)),
        systemMessage(3, QStringLiteral("added"), kAnn, localTime(15, 8, 2), {kCy}),
        sentMessage(4, kAnn, QStringLiteral("c"), localTime(15, 8, 3)),
        sentMessage(5, kBo, QStringLiteral("d"), localTime(15, 8, 4)),
        sentMessage(6, kMe, QStringLiteral("e"), localTime(15, 8, 5)),
        sentMessage(7, 99, QStringLiteral("f"), localTime(15, 8, 6)),
    });
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].senderName, QStringLiteral("Ann Lee"));
    EXPECT_EQ(rows[1].senderName, std::nullopt);
    // The name is left out but the column stays, so the bubbles of one run keep the same left
    // edge.
    EXPECT_TRUE(rows[1].showAvatarColumn);
    EXPECT_EQ(rows[2].kind, MessageRow::Kind::systemLine);
    EXPECT_EQ(rows[2].systemText, QStringLiteral("Ann Lee added Cy"));
    // A system line between two messages of Ann makes the newer one name her again.
    EXPECT_EQ(rows[3].senderName, QStringLiteral("Ann Lee"));
    EXPECT_EQ(rows[4].senderName, QStringLiteral("Bo"));
    // My own messages carry no name and no avatar column.
    EXPECT_EQ(rows[5].senderName, std::nullopt);
    EXPECT_FALSE(rows[5].showAvatarColumn);
    EXPECT_TRUE(rows[5].mine);
    // Someone who is no longer in the group.
    EXPECT_EQ(rows[6].senderName, QStringLiteral("Someone"));

    // In a direct room nobody is named above a bubble.
    const std::vector<MessageRow> direct = rowsOf(directRoom(), {sentMessage(1, kAnn, QStringLiteral("a"), localTime(15, 8))});
    EXPECT_EQ(direct[0].senderName, std::nullopt);
    EXPECT_FALSE(direct[0].showAvatarColumn);
}

TEST(MessageRows, ReadTicksOnlyWhereThePeersPointerReached) {
    ChatRoom room = directRoom();
    // The pointer is inclusive: with 2, my messages 1 and 2 are read and message 3 is not.
    room.peerLastReadSeq = 2;
    const std::vector<MessageRow> rows = rowsOf(room, {
        sentMessage(1, kMe, QStringLiteral("a"), localTime(15, 8)),
        sentMessage(2, kMe, QStringLiteral("b"), localTime(15, 8)),
        sentMessage(3, kMe, QStringLiteral("c"), localTime(15, 8)),
        sentMessage(4, kAnn, QStringLiteral("d"), localTime(15, 8)),
        unsentMessage(QStringLiteral("p"), QStringLiteral("e"), localTime(15, 9)),
        unsentMessage(QStringLiteral("f"), QStringLiteral("f"), localTime(15, 9), MessageStatus::failed),
    });
    EXPECT_TRUE(rows[0].read);
    EXPECT_TRUE(rows[1].read);
    EXPECT_FALSE(rows[2].read);
    EXPECT_FALSE(rows[3].read);
    EXPECT_FALSE(rows[4].read);
    EXPECT_FALSE(rows[5].read);
}

// An unsent message carries the time of this device, which may lag behind. Its row shows the later
// of its own time and that of the newest sent message, here 00:00 on the 15th instead of 23:58 on
// the 14th. Otherwise a "Yesterday" separator would follow below "Today".
TEST(MessageRows, AnUnsentMessageOfASlowClockShowsAtTheNewestSentTime) {
    const std::vector<MessageRow> rows = rowsOf(directRoom(), {
        sentMessage(1, kAnn, QStringLiteral("a"), localTime(14, 23, 0)),
        sentMessage(2, kAnn, QStringLiteral("b"), localTime(15, 0, 0)),
        unsentMessage(QStringLiteral("p"), QStringLiteral("late"), localTime(14, 23, 58)),
    });
    EXPECT_EQ(rows[2].timeText, QStringLiteral("00:00"));
    // On the newest sent message's day: no separator of its own.
    EXPECT_EQ(rows[2].daySeparator, std::nullopt);
}

TEST(MessageRows, QuotesMentionsAndReplies) {
    ChatMessage answer = sentMessage(2, kAnn, QStringLiteral("@Bo yes"), localTime(15, 8));
    answer.replyTo = ReplyPreview{QStringLiteral("m1"), kMe, QStringLiteral("coming?"), {}, false};
    // Bo is a member of the group and 99 is not, so the second name falls back to "Someone". The
    // names keep the order of the ids.
    answer.mentions = {kBo, 99};
    ChatMessage deletedAnswer = sentMessage(3, kAnn, QString(), localTime(15, 8));
    // The reply is kept on purpose, so that the missing quote below comes from the deletion and
    // not from having nothing to quote.
    deletedAnswer.replyTo = answer.replyTo;
    deletedAnswer.deleted = true;
    ChatMessage photoReply = sentMessage(4, kBo, QString(), localTime(15, 8));
    // The quoted message has no text, only an image, so the quote's text has to come from the kind
    // of its media.
    photoReply.replyTo = ReplyPreview{QStringLiteral("m0"), kCy, std::nullopt, {ReplyMediaRef{ChatMediaKind::image, {}}}, false};
    const std::vector<MessageRow> rows = rowsOf(groupRoom(), {answer, deletedAnswer, photoReply});
    ASSERT_TRUE(rows[0].quote);
    EXPECT_EQ(rows[0].quote->senderName, QStringLiteral("You"));
    EXPECT_EQ(rows[0].quote->text, QStringLiteral("coming?"));
    EXPECT_EQ(rows[0].mentionNames, (QStringList{QStringLiteral("Bo"), QStringLiteral("Someone")}));
    EXPECT_TRUE(rows[0].canReply);
    // A deleted message quotes nothing and cannot be answered.
    EXPECT_FALSE(rows[1].quote);
    EXPECT_FALSE(rows[1].canReply);
    EXPECT_EQ(rows[2].quote->senderName, QStringLiteral("Cy"));
    EXPECT_EQ(rows[2].quote->text, QStringLiteral("📷 Photo"));
}

TEST(MessageRows, RepliesOnlyWhereTheUserCanStillWrite) {
    const ChatMessage sent = sentMessage(1, kAnn, QStringLiteral("a"), localTime(15, 8));
    // The three rooms below differ from a writable one in a single respect: no role in the group
    // any more, blocked by the other person, or a peer whose account is deleted. One of these is
    // enough to refuse a reply.
    ChatRoom left = groupRoom();
    left.myRole.reset();
    ChatRoom blocked = directRoom();
    blocked.blocked = BlockedBy::them;
    ChatRoom gone = directRoom();
    gone.peer->deleted = true;
    EXPECT_TRUE(canReplyTo(groupRoom(), sent));
    EXPECT_FALSE(canReplyTo(left, sent));
    EXPECT_FALSE(canReplyTo(blocked, sent));
    EXPECT_FALSE(canReplyTo(gone, sent));
    // The room here is writable, so the refusal comes from the message: one that has not been sent
    // cannot be answered, and neither can a system line.
    EXPECT_FALSE(canReplyTo(groupRoom(), unsentMessage(QStringLiteral("p"), QStringLiteral("a"), localTime(15, 8))));
    EXPECT_FALSE(canReplyTo(groupRoom(), systemMessage(2, QStringLiteral("left"), kBo, localTime(15, 8))));
}

TEST(MessageRows, KeysAreClientIdsAndStayUniqueWhateverTheServerSent) {
    ChatMessage twin = sentMessage(2, kAnn, QStringLiteral("b"), localTime(15, 8));
    // The same client id as message 1. The first row keeps it as its key and the later one must
    // get a different key, because the list view looks up layouts and voice widgets by key.
    twin.clientId = QStringLiteral("c1");
    const std::vector<MessageRow> rows = rowsOf(groupRoom(), {sentMessage(1, kAnn, QStringLiteral("a"), localTime(15, 8)), twin});
    EXPECT_EQ(rows[0].key(), QStringLiteral("c1"));
    EXPECT_NE(rows[1].key(), rows[0].key());
}

namespace {

// A deleted message that still carries its reply. Its row must drop the quote, whether it is built
// in full or next to reused rows.
ChatMessage deletedReply(qint64 seq, qint64 sender, const QDateTime& time) {
    ChatMessage message = sentMessage(seq, sender, QString(), time);
    message.text.reset();
    message.deleted = true;
    message.replyTo = ReplyPreview{.id = QStringLiteral("m1"), .senderId = kAnn, .text = QStringLiteral("asked")};
    return message;
}

// Copies the rows out of their pointers, so that == compares contents. Comparing the shared
// pointers themselves would ask whether they are the same objects, which is the separate check for
// reuse.
std::vector<MessageRow> valuesOf(const std::vector<MessageRowPtr>& rows) {
    std::vector<MessageRow> values;
    for (const MessageRowPtr& row : rows) {
        values.push_back(*row);
    }
    return values;
}

} // namespace

// The room shows a window; then older messages arrive before it (and newer ones after it).
// Built on the window's rows, the rows are exactly those of a build from scratch, and the
// window's rows past the seam are the very rows shown before.
TEST(MessageRows, RowsAroundTheShownWindowAreThoseOfAFullBuild) {
    const QDateTime morning = localTime(15, 8);
    const QDateTime yesterday = localTime(14, 20);
    // The builder first sees shown alone, then older, shown and newer joined in that order. The
    // seam is the place between the last older message and the first shown one.
    struct Case {
        const char* name;
        QList<ChatMessage> older;
        QList<ChatMessage> shown;
        QList<ChatMessage> newer;
        // The shown rows past the seam come back as they were.
        bool reused = true;
    };
    // Ann at 08:10 and Bo at 08:11, numbered 10 and 11, which leaves numbers free on both sides
    // for the cases.
    const QList<ChatMessage> window = {sentMessage(10, kAnn, QStringLiteral("j"), morning.addSecs(600)),
                                       sentMessage(11, kBo, QStringLiteral("k"), morning.addSecs(660))};
    // The first shown row is the one an older page can change. Alone, message 10 has the "Today"
    // separator and Ann's name. After a message of Ann's at 08:01 it loses both, and after one of
    // hers from the day before it keeps both. The cases vary day, sender and kind of message on
    // either side of the seam, since these decide what that row shows.
    const std::vector<Case> cases = {
        {"same day, same sender", {sentMessage(8, kBo, QStringLiteral("h"), morning), sentMessage(9, kAnn, QStringLiteral("i"), morning.addSecs(60))}, window, {}},
        {"same day, other sender", {sentMessage(9, kBo, QStringLiteral("i"), morning)}, window, {}},
        {"other day, same sender", {sentMessage(9, kAnn, QStringLiteral("i"), yesterday)}, window, {}},
        {"other day, other sender", {sentMessage(9, kCy, QStringLiteral("i"), yesterday)}, window, {}},
        {"a system line before the seam", {systemMessage(9, QStringLiteral("joined"), kAnn, morning)}, window, {}},
        {"a system line at the seam",
         {sentMessage(8, kAnn, QStringLiteral("h"), morning)},
         {systemMessage(9, QStringLiteral("left"), kAnn, morning.addSecs(60)), sentMessage(10, kAnn, QStringLiteral("j"), morning.addSecs(120))},
         {}},
        {"a deleted message at the seam",
         {sentMessage(8, kAnn, QStringLiteral("h"), morning)},
         {deletedReply(9, kAnn, morning.addSecs(60)), sentMessage(10, kMe, QStringLiteral("j"), morning.addSecs(120))},
         {}},
        {"a deleted message before the seam", {deletedReply(9, kAnn, morning)}, window, {}},
        {"my messages on both sides", {sentMessage(9, kMe, QStringLiteral("i"), morning)},
         {sentMessage(10, kMe, QStringLiteral("j"), morning.addSecs(60)), sentMessage(11, kAnn, QStringLiteral("k"), morning.addSecs(60))},
         {}},
        {"a newer message of the same sender", {}, window, {sentMessage(12, kBo, QStringLiteral("l"), morning.addSecs(700))}},
        {"older and newer at once", {sentMessage(9, kAnn, QStringLiteral("i"), morning)}, window,
         {sentMessage(12, kAnn, QStringLiteral("l"), localTime(15, 11))}},
        {"an unsent message after the window", {}, window, {unsentMessage(QStringLiteral("p1"), QStringLiteral("m"), morning.addSecs(900))}},
        {"a newer sent message moves the unsent ones", {},
         {sentMessage(10, kAnn, QStringLiteral("j"), morning), unsentMessage(QStringLiteral("p1"), QStringLiteral("m"), morning.addSecs(-300))},
         {sentMessage(11, kBo, QStringLiteral("k"), localTime(15, 11))}, false},
        {"an older message reusing a shown client id",
         {[&] {
             // Takes the client id of message 11 in the window. The older row comes first and
             // keeps "c11" as its key, so the shown row needs another key and cannot come back as
             // it was.
             ChatMessage twin = sentMessage(9, kAnn, QStringLiteral("i"), morning);
             twin.clientId = QStringLiteral("c11");
             return twin;
         }()},
         window, {}, false},
    };
    ChatRoom room = groupRoom();
    // Set high enough for my message 10 to count as read, so ticks are compared as well.
    room.peerLastReadSeq = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case, because it would otherwise start from the rows of the case
        // before.
        MessageRowBuilder builder;
        const std::vector<MessageRowPtr> before = builder.build(kEnglish, room, c.shown, kMe, kNow);
        const QList<ChatMessage> all = c.older + c.shown + c.newer;
        const std::vector<MessageRowPtr> after = builder.build(kEnglish, room, all, kMe, kNow);
        // Equal contents are required in every case, also where rows may not be reused.
        EXPECT_TRUE(valuesOf(after) == buildMessageRows(kEnglish, room, all, kMe, kNow));
        // Reuse is not expected where a shown row has to change. An unsent message from 07:55 is
        // first shown at 08:00, the time of message 10, and must move to 11:00 once message 11
        // arrives.
        if (c.reused) {
            // Starts at 1 because row 0 lies at the seam and may change its name or separator.
            for (qsizetype i = 1; i < c.shown.size(); ++i) {
                // Compares pointers, so an equal copy would not do. Older messages shift the
                // index: with two of them, shown row 1 is found at 3.
                EXPECT_EQ(after[std::size_t(c.older.size() + i)], before[std::size_t(i)]) << "shown row " << i;
            }
        }
    }
}

// A change inside the window, or of the read pointer, is no page around it: every row is
// looked at again.
TEST(MessageRows, AChangedWindowIsBuiltWhole) {
    const QDateTime morning = localTime(15, 8);
    QList<ChatMessage> shown = {sentMessage(9, kMe, QStringLiteral("i"), morning), sentMessage(10, kMe, QStringLiteral("j"), morning),
                                sentMessage(11, kAnn, QStringLiteral("k"), morning)};
    ChatRoom room = groupRoom();
    MessageRowBuilder builder;
    // The result is not needed. The call gives the builder a last build that the next one could
    // wrongly lean on.
    builder.build(kEnglish, room, shown, kMe, kNow);
    QList<ChatMessage> edited = QList<ChatMessage>{sentMessage(8, kAnn, QStringLiteral("h"), morning)} + shown;
    // Index 2 is message 10, as message 8 now stands in front. The list has the form of an older
    // page before the window, but one of the shown messages differs, so reusing its row would show
    // it undeleted.
    edited[2].deleted = true;
    EXPECT_TRUE(valuesOf(builder.build(kEnglish, room, edited, kMe, kNow)) == buildMessageRows(kEnglish, room, edited, kMe, kNow));
    // The messages stay the same and only the room changes. My messages 9 and 10 become read,
    // which rows kept from the last build would not show.
    room.peerLastReadSeq = 10;
    EXPECT_TRUE(valuesOf(builder.build(kEnglish, room, edited, kMe, kNow)) == buildMessageRows(kEnglish, room, edited, kMe, kNow));
    EXPECT_TRUE(builder.build(kEnglish, room, edited, kMe, kNow)[2]->read);
}

TEST(MessageRows, OnlyMessagesStillUploadingTellOfALongUploadPauseAndOnlyWhileItLasts) {
    const QDateTime morning = localTime(15, 8);
    ChatMessage uploading = unsentMessage(QStringLiteral("up"), QStringLiteral("photo"), morning);
    // Media without a mediaId still has to be uploaded, so this is the message that the pause
    // holds up.
    uploading.outboxMedia = {OutboxMedia{}};
    ChatMessage waitingForConfirmation = unsentMessage(QStringLiteral("done"), QStringLiteral("photo"), morning);
    OutboxMedia uploaded;
    // With its mediaId the upload is done. The message only waits to be confirmed, and a pause in
    // uploading does not concern it.
    uploaded.mediaId = QStringLiteral("m1");
    waitingForConfirmation.outboxMedia = {uploaded};
    const QList<ChatMessage> messages = {sentMessage(1, kMe, QStringLiteral("sent"), morning), uploading, waitingForConfirmation,
                                         unsentMessage(QStringLiteral("text"), QStringLiteral("just text"), morning),
                                         unsentMessage(QStringLiteral("failed"), QStringLiteral("failed"), morning, MessageStatus::failed)};
    const UploadWait wait{localTime(15, 13, 30), true, false};
    const std::vector<MessageRow> rows = buildMessageRows(kEnglish, directRoom(), messages, kMe, kNow, std::nullopt, false, wait);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].uploadWait, QStringLiteral("Today's upload limit is used up. Sending again at 13:30"));
    // In this order: already sent, upload finished, text only, and failed.
    for (const std::size_t other : {0u, 2u, 3u, 4u}) {
        EXPECT_EQ(rows[other].uploadWait, std::nullopt) << other;
    }

    // The same builder drops the line once the pause is over, and picks up a new one.
    MessageRowBuilder builder;
    // The pause is state of the builder and not an argument of build, so it lasts until it is set
    // again.
    builder.setUploadWait(wait);
    builder.build(kEnglish, directRoom(), messages, kMe, kNow);
    builder.setUploadWait(std::nullopt);
    // Messages, room and time are those of the last build. The changed pause alone must be enough
    // to renew the row.
    EXPECT_EQ(builder.build(kEnglish, directRoom(), messages, kMe, kNow)[1]->uploadWait, std::nullopt);
    // The pause ends on the next day, so the text gives the date before the time, where one ending
    // today gives the time alone.
    builder.setUploadWait(UploadWait{localTime(16, 9), false, true});
    EXPECT_EQ(builder.build(kEnglish, directRoom(), messages, kMe, kNow)[1]->uploadWait,
              QStringLiteral("The server is out of space. Sending again at 03.16 09:00"));
}
