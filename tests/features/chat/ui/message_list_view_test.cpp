/*
 * Checks the scrolling, anchoring, swiping and resource use of MessageListView in a real window.
 * Generated messages become rows, and the tests read back bubble rectangles, scroll offsets and
 * visible keys. The scroll offset is 0 at the newest end and grows towards older messages, the
 * reverse of the scroll bar's value. Rows are mostly swapped in whole through show(); one test
 * sends them through MessageRowBuilder and showMessageRows to see which model signals that gives.
 * Callbacks are logged by row key, which is "c" and the sequence number for sent messages.
 */
#include "features/chat/ui/message_list_view.h"

#include "chat_ui_fixtures.h"
#include "message_list_window.h"
#include "core/async/run_task.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/theme_scope.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/media/voice/voice_fakes.h"
#include "support/app_look.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

const QDateTime kNow = localTime(15, 12);

// Rows of messages first..last of a direct room, every fifth one mine, some long.
std::vector<MessageRow> rowsOf(qint64 first, qint64 last, qint64 peerRead = 0) {
    QList<ChatMessage> messages;
    // With first 1 and last 10, message 7 gets the long text and 5 and 10 are mine. The last part
    // of the time starts over at 60, so message 60 carries an earlier one than 59; the tests still
    // expect the highest number to be the newest.
    for (qint64 seq = first; seq <= last; ++seq) {
        const QString text = seq % 7 == 0 ? QStringLiteral("A longer message %1 that wraps onto a second line in a narrow window, "
                                                           "and maybe even a third one.")
                                                 .arg(seq)
                                           : QStringLiteral("Message %1").arg(seq);
        messages.append(sentMessage(seq, seq % 5 == 0 ? kMe : kAnn, text, localTime(15, 8, int(seq % 60))));
    }
    ChatRoom room = directRoom();
    // Tells the row builder how far the other side has read; 0 unless a test passes more.
    room.peerLastReadSeq = peerRead;
    return buildMessageRows(kEnglish, room, messages, kMe, kNow);
}

// A direct room's messages 1..count: every third one a voice message of seq seconds, the
// others text; every other one mine.
QList<ChatMessage> conversation(int count) {
    QList<ChatMessage> messages;
    for (int seq = 1; seq <= count; ++seq) {
        ChatMessage message = sentMessage(seq, seq % 2 == 0 ? kMe : kAnn, seq % 3 == 0 ? QString() : QStringLiteral("Message %1").arg(seq),
                                          localTime(15, 8, seq % 60), 20);
        // With 60 messages, 20 are voice messages. Indexes are one less than the numbers:
        // messages[2] is number 3, a voice message of 3000 ms, and messages[59] is number 60, the
        // newest and also a voice message.
        if (seq % 3 == 0) {
            // The media alone is taken from voiceMessage(); sender, time and ids stay those made
            // above.
            ChatMedia voice = voiceMessage(QString::number(seq), seq * 1000).media.first();
            message.media = {voice};
        }
        messages.append(message);
    }
    return messages;
}

class MessageListViewTest : public ::testing::Test, protected MessageListWindow {
protected:
    void SetUp() override {
        MessageListView::Actions actions;
        // Counted and not just flagged, so that a test can tell that it has not been asked yet.
        actions.nearOldestEnd = [this] { ++olderAsked; };
        actions.reply = [this](const MessageRow& row) { replies << row.key(); };
        actions.quoteTap = [this](const MessageRow&, const QuotedReply& quote) { quotes << quote.messageId; };
        actions.tap = [this](const MessageRow& row) { taps << row.key(); };
        // The actions are set before the window is shown and before there are rows, so no early
        // callback is lost.
        view->setActions(actions);
        showWindow(QSize(420, 640));
    }

    void show(const std::vector<MessageRow>& rows) { showRows(rows); }

    // Where each visible bubble is, by key.
    QHash<QString, QRectF> visibleBubbles() {
        QHash<QString, QRectF> shown;
        for (const QString& key : view->visibleKeys()) {
            // A key without a rectangle is left out, so the hash holds just bubbles that can be
            // compared by position.
            if (const std::optional<QRectF> rect = view->bubbleRect(key)) {
                shown.insert(key, *rect);
            }
        }
        return shown;
    }

    int olderAsked = 0;
    QStringList replies;
    QStringList quotes;
    QStringList taps;
};

} // namespace

TEST_F(MessageListViewTest, OpensAtTheNewestEndAndStaysThereAsMessagesCome) {
    show(rowsOf(1, 120));
    EXPECT_TRUE(view->isAtNewestEnd());
    EXPECT_EQ(view->scrollOffset(), 0);
    const QRectF newest = *view->bubbleRect(QStringLiteral("c120"));
    // The newest bubble ends 4 px above the list's end padding, measured from the bottom of the
    // viewport.
    EXPECT_NEAR(newest.bottom(), view->viewport()->height() - kMessageListEndPadding - 4, 1);

    // Message 121 has to push 120 up and end where 120 ended, since the view stood at the newest
    // end.
    show(rowsOf(1, 121));
    EXPECT_TRUE(view->isAtNewestEnd());
    ASSERT_TRUE(view->bubbleRect(QStringLiteral("c121")));
    EXPECT_NEAR(view->bubbleRect(QStringLiteral("c121"))->bottom(), newest.bottom(), 1);
}

TEST_F(MessageListViewTest, OlderPagesAndNewMessagesLeaveTheRowsInSightWhereTheyAre) {
    show(rowsOf(51, 150));
    // A positive distance scrolls towards older messages, away from the newest end. Only there
    // does the view have to hold its place: at the end it follows new messages.
    view->scrollBy(1500);
    EXPECT_FALSE(view->isAtNewestEnd());
    const QHash<QString, QRectF> before = visibleBubbles();
    ASSERT_FALSE(before.isEmpty());

    // An older page arrives above and a new message below.
    show(rowsOf(1, 151));
    const QHash<QString, QRectF> after = visibleBubbles();
    EXPECT_EQ(after.keys().size(), before.keys().size());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString();
        // Tops are in viewport coordinates, so equal values mean that nothing moved before the
        // reader's eyes, though 50 rows came in above and one below.
        EXPECT_NEAR(after.value(it.key()).top(), it.value().top(), 0.5) << it.key().toStdString();
    }
    // The new message lies below the part in sight, and a row out of sight has no bubble
    // rectangle.
    EXPECT_FALSE(view->bubbleRect(QStringLiteral("c151")));
}

// Through the room's own path: a builder's rows shown as edits of the list on show. The
// model hears of the page, the new message and the seam row alone, and the rows in sight
// stay where they are.
TEST_F(MessageListViewTest, APageShownAsEditsSignalsOnlyWhatChanged) {
    QList<ChatMessage> messages;
    for (qint64 seq = 1; seq <= 151; ++seq) {
        // Messages 50 and 51 both come from the same other sender (neither divides by 4), which is
        // what makes the seam row change when the older page arrives.
        messages.append(sentMessage(seq, seq % 4 == 0 ? kMe : kAnn, QStringLiteral("Message %1").arg(seq), localTime(15, 8, int(seq % 60))));
    }
    MessageRowBuilder builder;
    const ChatRoom room = groupRoom();
    // mid(50, 100) takes messages 51 to 150. The same builder makes the second list too, as it
    // does for a room that stays open.
    showMessageRows(*model, builder.build(kEnglish, room, messages.mid(50, 100), kMe, kNow));
    QCoreApplication::processEvents();
    view->scrollBy(1500);
    const QHash<QString, QRectF> before = visibleBubbles();
    ASSERT_FALSE(before.isEmpty());

    QStringList heard;
    const auto ranges = [&](const char* what) {
        // The word is captured by value because the parameter is gone once this lambda is
        // returned; heard outlives the update and is taken by reference.
        return [&heard, what](const QModelIndex&, int first, int last) { heard << QStringLiteral("%1 %2-%3").arg(what).arg(first).arg(last); };
    };
    // Connected after the first rows are in, so heard holds the signals of the second update
    // alone.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, ranges("insert"));
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, ranges("remove"));
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [&] { heard << QStringLiteral("reset"); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, view,
            [&](const QModelIndex& from, const QModelIndex& to) { heard << QStringLiteral("change %1-%2").arg(from.row()).arg(to.row()); });
    // The new message goes in first, at row 100 behind the old rows 0 to 99. Then 50 older ones go
    // in at rows 0 to 49 and push message 51 from row 0 to row 50, the one row whose content
    // changes. A reset would show up in heard as well.
    showMessageRows(*model, builder.build(kEnglish, room, messages, kMe, kNow));
    QCoreApplication::processEvents();
    // The seam row (c51) loses its sender name, which message 50 of the same sender shows.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("insert 100-100"), QStringLiteral("insert 0-49"), QStringLiteral("change 50-50")}));
    EXPECT_EQ(model->rowCount(), 151);
    EXPECT_FALSE(model->itemAt(50)->senderName);
    const QHash<QString, QRectF> after = visibleBubbles();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString();
        EXPECT_NEAR(after.value(it.key()).top(), it.value().top(), 0.5) << it.key().toStdString();
    }
}

TEST_F(MessageListViewTest, NearTheOldestEndAsksForOlderMessages) {
    show(rowsOf(1, 60));
    // Far enough from the oldest of 60 messages that no older page should be asked for yet.
    view->scrollBy(200);
    EXPECT_EQ(olderAsked, 0);
    view->scrollToOldestEnd();
    // At least once: the view may ask again while it stays near that end.
    EXPECT_GE(olderAsked, 1);
    EXPECT_NEAR(view->scrollOffset(), view->maxScrollExtent(), 1);
    // The oldest row sits under the top padding, with its day separator above the bubble.
    const std::optional<QRectF> oldest = view->bubbleRect(QStringLiteral("c1"));
    ASSERT_TRUE(oldest);
    EXPECT_GT(oldest->top(), kMessageListEndPadding);
    EXPECT_LT(oldest->top(), 70);
}

TEST_F(MessageListViewTest, KeysAndTheWheelScrollAsOnTheDesktop) {
    show(rowsOf(1, 200));
    const int page = view->viewport()->height();
    QTest::keyClick(view, Qt::Key_PageUp);
    // A page is nine tenths of the viewport, so that some rows stay in sight as a guide. For a
    // height of 640 that is 576; Up adds 40 to make 616, and PageDown takes the 576 off again,
    // leaving 40.
    EXPECT_NEAR(view->scrollOffset(), page * 0.9, 2);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_NEAR(view->scrollOffset(), page * 0.9 + 40, 2);
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_NEAR(view->scrollOffset(), 40, 2);
    // Home leads to the oldest message and End to the newest, though the offset runs the other
    // way.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_NEAR(view->scrollOffset(), view->maxScrollExtent(), 1);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_TRUE(view->isAtNewestEnd());

    // One notch of the wheel away from the user reads older messages.
    QWheelEvent wheel(QPointF(100, 100), view->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // End has just put the offset back to 0, so what is measured is this one notch. An angle delta
    // of 120 stands for 15 degrees, given in eighths of a degree.
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_GT(view->scrollOffset(), 30);

    // The scroll bar runs from the oldest end (0) to the newest.
    view->scrollToNewestEnd();
    // The offset counts from the newest end and the bar from the oldest, so offset 0 is the bar's
    // maximum and bar value 0 the largest offset.
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(0);
    EXPECT_NEAR(view->scrollOffset(), view->maxScrollExtent(), 2);
}

TEST_F(MessageListViewTest, OnlyRowsNearTheViewportKeepALayout) {
    show(rowsOf(1, 400));
    // Sixty steps of 0.9 viewports cross many rows, and the immediate repaint makes the view lay
    // out the ones it reaches at each stop.
    for (int step = 0; step < 60; ++step) {
        view->scrollBy(view->viewport()->height() * 0.9);
        view->viewport()->repaint();
    }
    const int visible = int(view->visibleKeys().size());
    EXPECT_GT(visible, 3);
    // The bound follows what is in sight and not the 400 rows: with 12 visible rows 32 layouts may
    // stay, with 6 the floor of 24 applies.
    EXPECT_LE(view->cachedLayoutCount(), std::max(24, 2 * visible + 8));
}

TEST_F(MessageListViewTest, ASwipeFarEnoughAnswersAMessageThatCanBeAnswered) {
    ChatMessage answered = sentMessage(2, kAnn, QStringLiteral("see the quote"), localTime(15, 8));
    // The quote points at message m1, the id that a click on it has to report.
    answered.replyTo = ReplyPreview{QStringLiteral("m1"), kMe, QStringLiteral("first"), {}, false};
    ChatMessage unsent = unsentMessage(QStringLiteral("p1"), QStringLiteral("not sent yet"), localTime(15, 9));
    show(buildMessageRows(kEnglish, directRoom(), {sentMessage(1, kMe, QStringLiteral("first"), localTime(15, 7)), answered, unsent},
                          kMe, kNow));
    QWidget* port = view->viewport();
    const auto drag = [&](const QString& key, int distance) {
        const QPoint from = view->bubbleRect(key)->center().toPoint();
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        // Moves in steps of 10 px, as a hand would, so the view can recognise a drag on its way.
        // The single pixel of height keeps it clearly horizontal.
        for (int x = 10; x <= distance; x += 10) {
            QTest::mouseMove(port, from + QPoint(x, 1));
        }
        QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(distance, 1));
    };
    // 0.2 of the row (420 − 32 px) is 77.6 px.
    drag(QStringLiteral("c2"), 60);
    EXPECT_TRUE(replies.isEmpty());
    drag(QStringLiteral("c2"), 100);
    EXPECT_EQ(replies, QStringList{QStringLiteral("c2")});
    // Well past the 77.6 px, yet no reply is added: this message is unsent and cannot be answered.
    drag(QStringLiteral("p1"), 140);
    EXPECT_EQ(replies, QStringList{QStringLiteral("c2")});

    // A click on the quote opens what it answers; one elsewhere is a tap.
    QTest::mouseClick(port, Qt::LeftButton, {}, view->quoteRect(QStringLiteral("c2"))->center().toPoint());
    EXPECT_EQ(quotes, QStringList{QStringLiteral("m1")});
    // The unsent message ignores the swipe but still takes a tap.
    QTest::mouseClick(port, Qt::LeftButton, {}, view->bubbleRect(QStringLiteral("p1"))->center().toPoint());
    EXPECT_EQ(taps, QStringList{QStringLiteral("p1")});
}

TEST_F(MessageListViewTest, BubblesFollowTheWidthAndTheWindow) {
    show(rowsOf(1, 30));
    // Message 28 has the long text (28 divides by 7), which wraps in the narrow window, so its
    // bubble has room to grow. A short one would keep its width.
    const qreal narrow = view->bubbleRect(QStringLiteral("c28"))->width();
    window->resize(900, 640);
    QCoreApplication::processEvents();
    EXPECT_GT(view->bubbleRect(QStringLiteral("c28"))->width(), narrow);
    // The wider window changes the heights of wrapped rows, and the view must stay at the end
    // through that.
    EXPECT_TRUE(view->isAtNewestEnd());
}

TEST_F(MessageListViewTest, VoiceMessagesInSightShowLiveViewsInsideTheirBubbles) {
    // Declared before the player, so it is destroyed after it.
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
    const std::unique_ptr<VoicePlayerController> player = fakeVoicePlayer(handles);
    const QList<ChatMessage> messages = conversation(60);
    show(buildMessageRows(kEnglish, directRoom(), messages, kMe, kNow));
    // Without the room's player there is nothing to play them with.
    EXPECT_EQ(view->voiceViewOf(messages[59].clientId), nullptr);

    view->setVoicePlayer(player.get());
    QCoreApplication::processEvents();
    const auto checkViews = [&] {
        // The count goes back to the caller, because a range without voice messages would pass the
        // checks in the loop without proving anything.
        int shown = 0;
        for (const QString& key : view->visibleKeys()) {
            const auto layout = view->layoutOf(key);
            VoiceMessagePlayerView* voice = view->voiceViewOf(key);
            // Works both ways: a voice row must have its view and a text row must have none.
            EXPECT_EQ(voice != nullptr, layout->voice.has_value()) << key.toStdString();
            if (voice) {
                ++shown;
                EXPECT_TRUE(voice->isVisible());
                // The views are children of the viewport, so their geometry and the bubble's
                // rectangle share one coordinate system.
                EXPECT_TRUE(view->bubbleRect(key)->contains(QRectF(voice->geometry()))) << key.toStdString();
                EXPECT_EQ(voice->size(), QSize(240, 48));
            }
        }
        return shown;
    };
    EXPECT_GT(checkViews(), 0);
    const qsizetype inSight = view->viewport()->findChildren<VoiceMessagePlayerView*>().size();
    // The conversation has 20 voice messages, so fewer than 20 views means they are not made for
    // rows out of sight.
    EXPECT_LT(inSight, 20);

    // Scrolled to the oldest end: the views follow the rows in sight, and no more are made.
    view->scrollToOldestEnd();
    QCoreApplication::processEvents();
    EXPECT_GT(checkViews(), 0);
    EXPECT_EQ(view->voiceViewOf(messages[59].clientId), nullptr);
    // The two ends may show slightly different numbers of voice rows, hence the slack of 2. Views
    // piling up while scrolling would go past it.
    EXPECT_LE(view->viewport()->findChildren<VoiceMessagePlayerView*>().size(), inSight + 2);

    // A voice message has its length and no text line; the text messages have no voice part.
    VoiceMessagePlayerView* third = view->voiceViewOf(messages[2].clientId);
    ASSERT_NE(third, nullptr);
    // Message 3 has 3 × 1000 ms, shown as 0:03.
    EXPECT_EQ(third->bubble()->timeLabel()->text(), QStringLiteral("0:03"));
    EXPECT_EQ(view->layoutOf(messages[2].clientId)->text, nullptr);
    EXPECT_FALSE(view->layoutOf(messages[1].clientId)->voice);

    // A play reaches the bubble through the player, without the list laying anything out anew.
    const int layoutsBefore = view->cachedLayoutCount();
    // Run to its end, so that the button's face can be read right after. The unchanged number of
    // cached layouts then shows that the play added none.
    runTask(player->toggle(messages[2]));
    EXPECT_EQ(third->bubble()->playButton()->face(), VoicePartButton::Face::pause);
    EXPECT_EQ(view->cachedLayoutCount(), layoutsBefore);
}
