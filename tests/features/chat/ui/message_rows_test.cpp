#include "features/chat/ui/message_rows.h"

#include "chat_ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

const QDateTime kNow = localTime(15, 12);

std::vector<MessageRow> rowsOf(const ChatRoom& room, const QList<ChatMessage>& messages) {
    return buildMessageRows(kEnglish, room, messages, kMe, kNow);
}

} // namespace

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
    EXPECT_EQ(rows[2].daySeparator, QStringLiteral("Yesterday"));
    EXPECT_EQ(rows[3].daySeparator, QStringLiteral("Today"));
    EXPECT_EQ(rows[4].daySeparator, std::nullopt);
    EXPECT_EQ(rows[4].timeText, QStringLiteral("09:00"));
}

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
    answer.mentions = {kBo, 99};
    ChatMessage deletedAnswer = sentMessage(3, kAnn, QString(), localTime(15, 8));
    deletedAnswer.replyTo = answer.replyTo;
    deletedAnswer.deleted = true;
    ChatMessage photoReply = sentMessage(4, kBo, QString(), localTime(15, 8));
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
    EXPECT_FALSE(canReplyTo(groupRoom(), unsentMessage(QStringLiteral("p"), QStringLiteral("a"), localTime(15, 8))));
    EXPECT_FALSE(canReplyTo(groupRoom(), systemMessage(2, QStringLiteral("left"), kBo, localTime(15, 8))));
}

TEST(MessageRows, KeysAreClientIdsAndStayUniqueWhateverTheServerSent) {
    ChatMessage twin = sentMessage(2, kAnn, QStringLiteral("b"), localTime(15, 8));
    twin.clientId = QStringLiteral("c1");
    const std::vector<MessageRow> rows = rowsOf(groupRoom(), {sentMessage(1, kAnn, QStringLiteral("a"), localTime(15, 8)), twin});
    EXPECT_EQ(rows[0].key(), QStringLiteral("c1"));
    EXPECT_NE(rows[1].key(), rows[0].key());
}
