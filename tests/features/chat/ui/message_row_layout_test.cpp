/*
 * Lays out single message rows and checks the result: bubble widths and positions, avatar, time,
 * status icon, deleted and empty texts, bold mentions and cut quotes. A test makes one message,
 * turns it into a row with rowOf and passes that to layoutMessageRow, or to bubbleTextOf where
 * only the text matters. The app look is installed before a test runs, because text widths and
 * line breaks depend on its font.
 */
#include "features/chat/ui/message_row_layout.h"

#include "chat_ui_fixtures.h"
#include "support/app_look.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

const QDateTime kNow = localTime(15, 12);
// Long enough to wrap in a 400 px window, which drives a bubble close to its greatest width.
const QString kLongText = QStringLiteral(
    "We meet at the trailhead at seven, bring water, a warm layer and something to eat at the top of the pass.");

// As the only message it is also the oldest, so the row carries a day separator and, for someone
// else's message in a group, the sender's name.
MessageRow rowOf(const ChatRoom& room, const ChatMessage& message) {
    return buildMessageRows(kEnglish, room, {message}, kMe, kNow).front();
}

} // namespace

class MessageRowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { installAppLook(); }
};

TEST_F(MessageRowLayoutTest, TheTextIsSetInManrope) {
    EXPECT_EQ(QFontInfo(MessageFonts::app().body).family(), QStringLiteral("Manrope"));
    EXPECT_EQ(QFontInfo(MessageFonts::app().senderName).family(), QStringLiteral("Manrope"));
}

TEST_F(MessageRowLayoutTest, BubblesTakeAtMost78PercentOfA400PxWindow) {
    // The list's padding takes 32 of the 400 px and leaves 368, of which 78% is 287.04. The avatar
    // column takes another 39 px and leaves 329, of which 78% is 256.62.
    EXPECT_NEAR(maxBubbleWidth(400, true), 256.62, 0.001);
    EXPECT_NEAR(maxBubbleWidth(400, false), 287.04, 0.001);

    const auto othersRow = rowOf(groupRoom(), sentMessage(1, kAnn, kLongText, localTime(15, 8)));
    const auto others = layoutMessageRow(kEnglish, othersRow, 400, 400);
    EXPECT_LE(others->bubble.width(), 256.62 + 0.5);
    // The lower bound shows that the text really fills the bubble. Lines break between words, so
    // the width may stay somewhat under the limit.
    EXPECT_GE(others->bubble.width(), 230);
    // Beside the avatar column: 30 px avatar and a 9 px gap.
    EXPECT_EQ(others->bubble.left(), 39);
    ASSERT_TRUE(others->avatar);
    EXPECT_EQ(others->avatar->size(), QSizeF(30, 30));
    EXPECT_EQ(others->avatar->bottom(), others->bubble.bottom());

    const auto mineRow = rowOf(groupRoom(), sentMessage(2, kMe, kLongText, localTime(15, 8)));
    const auto mine = layoutMessageRow(kEnglish, mineRow, 400, 400);
    EXPECT_LE(mine->bubble.width(), 287.04 + 0.5);
    EXPECT_GE(mine->bubble.width(), 260);
    // Own bubbles sit at the right edge of the padded list.
    EXPECT_EQ(mine->bubble.right(), 400 - 32);
    EXPECT_TRUE(mine->statusIcon);

    // A short message makes a narrow bubble, its time in the bottom right corner.
    const auto shortRow = rowOf(directRoom(), sentMessage(3, kAnn, QStringLiteral("ok"), localTime(15, 8)));
    const auto narrow = layoutMessageRow(kEnglish, shortRow, 400, 400);
    EXPECT_LT(narrow->bubble.width(), 80);
    EXPECT_NEAR(narrow->time.right(), narrow->bubble.right() - 13, 1);
    EXPECT_FALSE(narrow->statusIcon);
}

TEST_F(MessageRowLayoutTest, CornersPointAtTheSender) {
    EXPECT_EQ(bubbleCorners(true), (CornerRadii{18, 7, 18, 18}));
    EXPECT_EQ(bubbleCorners(false), (CornerRadii{7, 18, 18, 18}));
}

TEST_F(MessageRowLayoutTest, ADeletedMessageShowsOnlyThatItWasDeleted) {
    ChatMessage message = sentMessage(1, kAnn, QStringLiteral("secret"), localTime(15, 8));
    // The text and the quoted message are both still there, so their absence from the layout can
    // only come from the deleted flag.
    message.replyTo = ReplyPreview{QStringLiteral("m0"), kBo, QStringLiteral("q"), {}, false};
    message.deleted = true;
    const MessageRow row = rowOf(groupRoom(), message);
    const std::optional<BubbleText> text = bubbleTextOf(kEnglish, row, MessageFonts::app());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("Message deleted"));
    EXPECT_TRUE(text->deleted);
    EXPECT_EQ(bubbleTextOf(kMongolian, row, MessageFonts::app())->text, QStringLiteral("Мессеж устгагдсан"));
    const auto layout = layoutMessageRow(kEnglish, row, 400, 400);
    EXPECT_FALSE(layout->quote);
    ASSERT_TRUE(layout->senderName);
    EXPECT_LT(layout->senderName->y(), layout->textAt.y());
}

TEST_F(MessageRowLayoutTest, AnEmptyMessageStillTakesItsTextLine) {
    ChatMessage empty = sentMessage(1, kAnn, QString(), localTime(15, 8));
    // No text at all, which is a different value from an empty string.
    empty.text.reset();
    const MessageRow row = rowOf(directRoom(), empty);
    const auto layout = layoutMessageRow(kEnglish, row, 400, 400);
    ASSERT_TRUE(layout->text);
    // The time starts at least one full line below the start of the text, so a bubble without
    // words does not collapse.
    EXPECT_GE(layout->time.top() - layout->textAt.y(), kMessageLineHeight);

    // An attachment without text shows no text line.
    ChatMessage photo = empty;
    photo.media = {ChatMedia{}};
    EXPECT_FALSE(bubbleTextOf(kEnglish, rowOf(directRoom(), photo), MessageFonts::app()));
}

TEST_F(MessageRowLayoutTest, MentionsAreBold) {
    ChatMessage message = sentMessage(1, kAnn, QStringLiteral("@Bo and @Cyrus"), localTime(15, 8));
    // Both members are mentioned, yet only "@Bo" becomes bold: "@Cy" is merely the beginning of
    // "@Cyrus", and a name has to end where the mention ends. That leaves one format, at 0 with
    // length 3.
    message.mentions = {kBo, kCy};
    const std::optional<BubbleText> text = bubbleTextOf(kEnglish, rowOf(groupRoom(), message), MessageFonts::app());
    ASSERT_TRUE(text);
    ASSERT_EQ(text->formats.size(), 1);
    EXPECT_EQ(text->formats[0].start, 0);
    EXPECT_EQ(text->formats[0].length, 3);
    EXPECT_EQ(text->formats[0].format.fontWeight(), QFont::Bold);
}

TEST_F(MessageRowLayoutTest, QuotesAreCutAtFourLines) {
    ChatMessage message = sentMessage(1, kAnn, QStringLiteral("yes"), localTime(15, 8));
    message.replyTo = ReplyPreview{QStringLiteral("m0"), kBo, kLongText + kLongText + kLongText, {}, false};
    const auto layout = layoutMessageRow(kEnglish, rowOf(groupRoom(), message), 400, 400);
    ASSERT_TRUE(layout->quote && layout->quoteText);
    EXPECT_EQ(layout->quoteText->lineCount(), 4);
    EXPECT_EQ(layout->quoteSender, QStringLiteral("Bo"));
    // The cut text ends in an ellipsis, so the reader can tell that the quote goes on.
    EXPECT_TRUE(layout->quoteText->text().endsWith(QChar(0x2026)));
}
