// A call's card in the message list: what it reads, when it counts as missed, its key,
// and where it goes in the list.
#include "chat_ui_fixtures.h"

#include "features/chat/ui/call_event_card.h"
#include "features/chat/ui/message_row_layout.h"
#include "features/chat/ui/message_rows.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// An empty call stands for an event that arrived without its summary, which the card still has to
// show.
SystemEvent callEvent(qint64 actor, std::optional<CallEventSummary> call) {
    SystemEvent event;
    event.type = u"call"_s;
    event.actor = actor;
    event.call = std::move(call);
    return event;
}

// The defaults describe a voice call between two people that never connected, so a case names only
// what differs. The id is fixed, and the expected card keys rely on it.
CallEventSummary summary(const QString& reason, const QString& kind = u"VOICE"_s, qint64 seconds = 0, bool group = false,
                         qint64 people = 0) {
    return CallEventSummary{u"call-1"_s, kind, reason, seconds, group, people};
}

// The text before the first separator becomes the title; the rest, with the time added at its end,
// becomes the subtitle. A MISSED or CANCELLED call counts as missed only when someone else made
// it, and a DECLINED one does not count.
TEST(CallEventCard, TheLineSplitsAtItsFirstSeparatorBeforeTheTimeAndMyOwnCallIsNeverMissed) {
    const struct {
        const char* what;
        SystemEvent event;
        const AppLocalizations* texts;
        const char* title;
        const char* subtitle;
        bool missed;
        bool video;
    } cases[] = {
        {"a talk of 12:34", callEvent(kAnn, summary(u"HANGUP"_s, u"VOICE"_s, 754)), &kEnglish, "Voice call", "12:34 · 09:05", false, false},
        {"a missed video call", callEvent(kAnn, summary(u"MISSED"_s, u"VIDEO"_s)), &kEnglish, "Missed video call", "09:05", true, true},
        {"cancelled by its caller", callEvent(kAnn, summary(u"CANCELLED"_s)), &kMongolian, "Аваагүй дуудлага", "09:05", true, false},
        {"my call nobody took", callEvent(kMe, summary(u"MISSED"_s)), &kEnglish, "Call, no answer", "09:05", false, false},
        {"my cancelled call", callEvent(kMe, summary(u"CANCELLED"_s)), &kEnglish, "Cancelled call", "09:05", false, false},
        {"a declined call", callEvent(kAnn, summary(u"DECLINED"_s)), &kEnglish, "Declined call", "09:05", false, false},
        {"a group call with several separators", callEvent(kAnn, summary(u"HANGUP"_s, u"VIDEO"_s, 150, true, 4)), &kEnglish,
         "Group video call", "3 min · 4 people · 09:05", false, true},
        {"a missed group call", callEvent(kAnn, summary(u"MISSED"_s, u"VOICE"_s, 0, true, 1)), &kEnglish, "Missed group call", "09:05",
         true, false},
        {"my group call nobody joined", callEvent(kMe, summary(u"MISSED"_s, u"VOICE"_s, 0, true, 1)), &kEnglish, "Group call",
         "no answer · 09:05", false, false},
        {"no summary", callEvent(kAnn, std::nullopt), &kEnglish, "Voice call", "0:00 · 09:05", false, false},
    };
    // A talk of 754 s reads 12:34, since 12 * 60 + 34 = 754. Group calls show whole minutes
    // instead: 150 s is 2.5 minutes and reads 3 min.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CallCardRow card = callEventCard(*c.texts, c.event, kMe, u"09:05"_s, true);
        // The expected texts hold a middle dot and Cyrillic letters, so they are decoded as UTF-8.
        EXPECT_EQ(card.title, QString::fromUtf8(c.title));
        EXPECT_EQ(card.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(card.missed, c.missed);
        EXPECT_EQ(card.video, c.video);
        EXPECT_EQ(card.mine, c.event.actor == kMe);
        // Without a summary there is no call id to add, and the key is the bare prefix.
        EXPECT_EQ(card.key(), c.event.call ? u"callCard-call-1"_s : u"callCard-"_s);
    }
}

ChatMessage callMessage(qint64 seq, qint64 actor, const CallEventSummary& call, const QDateTime& time) {
    ChatMessage message = sentMessage(seq, actor, QString(), time, 20);
    // sentMessage builds an ordinary text message; the text is cleared and the kind changed so
    // that the list treats it as a call event.
    message.text.reset();
    message.kind = MessageKind::system;
    message.system = callEvent(actor, call);
    return message;
}

TEST(CallEventCard, TheListMakesACardOfACallMessageAtItsSenderSide) {
    const QDateTime nine = localTime(2, 9, 5);
    // One call from each side at the same minute, so the two rows differ by sender and by how the
    // call ended.
    const QList<ChatMessage> messages{callMessage(1, kAnn, summary(u"MISSED"_s, u"VIDEO"_s), nine),
                                      callMessage(2, kMe, summary(u"HANGUP"_s, u"VOICE"_s, 61), nine)};
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        const std::vector<MessageRow> rows = buildMessageRows(kEnglish, directRoom(), messages, kMe, localTime(2, 10), std::nullopt, offered);
        // Must hold before the rows are read by index below; it also shows that nothing is added
        // around the two cards.
        ASSERT_EQ(rows.size(), 2u);
        for (const MessageRow& row : rows) {
            ASSERT_EQ(row.kind, MessageRow::Kind::callCard);
            ASSERT_TRUE(row.callCard);
            EXPECT_EQ(row.callCard->offersCall, offered);
            const auto layout = layoutMessageRow(kEnglish, row, 600, 1000);
            ASSERT_TRUE(layout->callCard);
            const QRectF card = layout->callCard->card;
            EXPECT_GE(card.width(), 220);
            EXPECT_LE(card.width(), 280);
            EXPECT_TRUE(layout->bubble.isEmpty()) << "a card is no bubble: it takes no taps and no swipes";
            EXPECT_EQ(layout->callCard->action.has_value(), offered);
            // The call button exists only when calling is offered. It then spans the whole card
            // and is at least 44 high, which leaves room for a finger.
            if (layout->callCard->action) {
                EXPECT_GE(layout->callCard->action->height(), 44);
                EXPECT_EQ(layout->callCard->action->width(), card.width());
            }
            // Card positions are relative to the area inside the side padding, so the left edge is
            // 0 and the right edge is the list's width less the padding on both sides.
            const qreal inner = 600 - 2 * kMessageListSidePadding;
            if (row.mine) {
                EXPECT_EQ(card.right(), inner) << "my call at the end";
            } else {
                EXPECT_EQ(card.left(), 0) << "theirs at the start";
            }
        }
        EXPECT_FALSE(rows[0].mine);
        EXPECT_TRUE(rows[1].mine);
        // 61 seconds read as 1:01, and the time of day follows the separator.
        EXPECT_EQ(rows[1].callCard->subtitle, u"1:01 · 09:05"_s);
    }
    // A narrow list keeps the card inside it.
    const MessageRow row = buildMessageRows(kEnglish, directRoom(), messages, kMe, localTime(2, 10)).front();
    // A list of 200 is narrower than the 220 a card has at least in the wide list, so the card
    // must give up that minimum to fit between the paddings.
    EXPECT_LE(layoutMessageRow(kEnglish, row, 200, 200)->callCard->card.width(), 200 - 2 * kMessageListSidePadding);
}

} // namespace
} // namespace ravolin::test
