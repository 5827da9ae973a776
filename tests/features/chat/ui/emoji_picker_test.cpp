/*
 * Checks the emoji panel at two levels: the plain functions that give its height, column count and
 * emoji list, then a real picker laid out in a host window. The second test builds on the first,
 * as its grid positions hold only if 400 px gives eight columns.
 */
#include "attach_ui_host.h"
#include "features/chat/ui/emoji_picker.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

// The heights are whole rows of 48 px plus 14: 110 for two rows, 158 for three, 206 for four.
// Columns stay between 1 and the number of emoji.
TEST(EmojiPicker, HeightsColumnsAndTheFortyEightEmoji) {
    EXPECT_EQ(emojiPanelHeight(600), 158);
    EXPECT_EQ(emojiPanelHeight(200), 110);
    EXPECT_EQ(emojiPanelHeight(2000), 206);
    EXPECT_EQ(emojiColumns(400), 8);
    EXPECT_EQ(emojiColumns(20), 1);
    EXPECT_EQ(emojiColumns(5000), 48);
    const QStringList& emoji = emojiPanelEmoji();
    ASSERT_EQ(emoji.size(), 48);
    EXPECT_EQ(emoji[0], QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(emoji[27], QString::fromUcs4(U"\u270C\uFE0F"));
    EXPECT_EQ(emoji[29], QString::fromUcs4(U"\u2764\uFE0F"));
    EXPECT_EQ(emoji[41], QString::fromUcs4(U"\u2600\uFE0F"));
    EXPECT_EQ(emoji[47], QString::fromUcs4(U"\u26BD"));
}

TEST(EmojiPicker, AGridOf400PxHasEightColumnsOf50PxAndATapHandsTheEmojiOver) {
    AttachUiHost host;
    QStringList chosen;
    int closes = 0;
    auto* picker = new EmojiPicker([&](const QString& emoji) { chosen << emoji; }, [&] { ++closes; });
    host.add(new QWidget, 1);
    host.add(picker);
    host.settle();
    auto* scroll = picker->findChild<QScrollArea*>();
    // The grid gets 400 px inside the padding and the scroll bar.
    picker->setFixedWidth(400 + 24 + scroll->verticalScrollBar()->sizeHint().width());
    host.settle();
    ASSERT_EQ(scroll->viewport()->width(), 400);
    QWidget* ninth = host.find(u"emoji-8"_s);
    ASSERT_NE(ninth, nullptr);
    // Index 8 wraps to the second row at x 0, y 48, while index 7 ends the first row at 7 * 50 =
    // 350.
    EXPECT_EQ(ninth->geometry(), QRect(0, 48, 50, 48));
    EXPECT_EQ(host.find(u"emoji-7"_s)->geometry(), QRect(350, 0, 50, 48));
    host.tap(u"emoji-3"_s);
    EXPECT_EQ(chosen, QStringList{QString::fromUcs4(U"\U0001F60A")});
    EXPECT_EQ(picker->accessibleName(), u"Emoji"_s);
    EXPECT_EQ(picker->objectName(), u"emojiPanelBox"_s);

    // The back key closes the panel and goes no further.
    QTest::keyClick(&host.window(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}
