// A tap on the quote of a reply brings the answered message into sight, over a real store
// and the test backend: older pages come in until it is loaded, the list glides to it
// and it stays highlighted for a moment; one that cannot be found is said so.
#include "chat_screen_fixture.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

class AnsweredMessageJump : public ChatScreenFixture {
protected:
    // Messages 1..count from the peer, a minute apart, ending an hour ago.
    QList<testbackend::StoredChatMessage> seedPeerMessages(int count) {
        QList<testbackend::StoredChatMessage> seeded;
        const QDateTime start = time->now().addSecs(-3600 - 60 * count);
        for (int i = 1; i <= count; ++i) {
            seeded << backend.chatRooms().addMessage(directRoom, peer.id, QStringLiteral("Message %1").arg(i),
                                                     QStringLiteral("seed-%1").arg(i), {}, start.addSecs(60 * i));
        }
        return seeded;
    }

    // A reply of mine in the store only, quoting a message the room's history may not hold.
    void storeReplyTo(const QString& clientId, const ReplyPreview& preview) {
        ChatMessage reply;
        reply.id = clientId + QStringLiteral("-id");
        reply.roomId = directRoom;
        reply.seq = backend.chatRooms().lastSeq(directRoom) + 1;
        reply.senderId = me.id;
        reply.clientId = clientId;
        reply.text = QStringLiteral("What was that about?");
        reply.replyTo = preview;
        reply.createdAt = Timestamp::fromDateTime(time->now().addSecs(-60));
        runTask(store->storeServerMessages(directRoom, {reply}));
    }

    void tapQuoteOf(MessageListView& list, const QString& key) {
        const std::optional<QRectF> quote = list.quoteRect(key);
        ASSERT_TRUE(quote) << key.toStdString();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, quote->center().toPoint());
    }

    bool rowHighlighted(ChatRoomScreen& screen, const QString& key) {
        const int row = screen.messageModel()->rowOf(key);
        return row >= 0 && screen.messageModel()->itemAt(row)->highlighted;
    }
};

} // namespace

TEST_F(AnsweredMessageJump, AQuoteThreeHundredMessagesBackLoadsGlidesToAndHighlightsItsMessage) {
    const QList<testbackend::StoredChatMessage> seeded = seedPeerMessages(350);
    const testbackend::StoredChatMessage& answered = seeded[50];
    const testbackend::StoredChatMessage reply =
        addReply(directRoom, me.id, QStringLiteral("Still true?"), QStringLiteral("reply"), answered.id, time->now().addSecs(-60));
    ASSERT_EQ(reply.seq - answered.seq, 300);
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    ASSERT_EQ(screen.messages().size(), 50);
    MessageListView& list = *screen.messageList();
    ASSERT_TRUE(list.isAtNewestEnd());

    // The quote shows it can be tapped.
    QTest::mouseMove(list.viewport(), list.quoteRect(QStringLiteral("reply"))->center().toPoint());
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);

    tapQuoteOf(list, QStringLiteral("reply"));
    ASSERT_TRUE(waitFor([&] { return list.isGliding(); }));
    // Six older pages of 50 went in before it was among the loaded messages.
    EXPECT_EQ(screen.window(), 350);
    const QString key = answered.clientId;
    EXPECT_FALSE(screen.highlighted());

    // The glide takes 200 ms; the highlight begins where it ends.
    time->advance(199ms);
    settle();
    EXPECT_TRUE(list.isGliding());
    EXPECT_FALSE(rowHighlighted(screen, key));
    time->advance(16ms);
    settle();
    ASSERT_FALSE(list.isGliding());
    EXPECT_EQ(screen.highlighted(), key);
    EXPECT_TRUE(rowHighlighted(screen, key));
    const std::optional<QRectF> bubble = list.bubbleRect(key);
    ASSERT_TRUE(bubble);
    EXPECT_NEAR(bubble->center().y(), list.viewport()->height() / 2.0, 1.0);

    // The bubble takes on its highlighted look over 200 ms.
    EXPECT_LT(list.highlightLevel(key), 1);
    time->advance(200ms);
    settle();
    EXPECT_DOUBLE_EQ(list.highlightLevel(key), 1);

    // 1.5 s after the glide ended, the highlight goes, fading out as it came.
    time->advance(1280ms);
    settle();
    EXPECT_TRUE(rowHighlighted(screen, key));
    time->advance(20ms);
    settle();
    EXPECT_FALSE(screen.highlighted());
    EXPECT_FALSE(rowHighlighted(screen, key));
    time->advance(200ms);
    settle();
    EXPECT_DOUBLE_EQ(list.highlightLevel(key), 0);
    EXPECT_TRUE(snacks->currentText().isEmpty());

    // A second tap finds it loaded: no page more, the same glide and highlight.
    const int requestsBefore = int(backend.received(QStringLiteral("/v1/chats/%1/messages").arg(directRoom)).size());
    list.scrollToNewestEnd();
    settle();
    tapQuoteOf(list, QStringLiteral("reply"));
    settle();
    ASSERT_TRUE(list.isGliding());
    time->advance(215ms);
    settle();
    EXPECT_EQ(screen.highlighted(), key);
    EXPECT_EQ(int(backend.received(QStringLiteral("/v1/chats/%1/messages").arg(directRoom)).size()), requestsBefore);
}

TEST_F(AnsweredMessageJump, AMessageTheHistoryNoLongerHoldsIsSaidNotToBeFound) {
    seedPeerMessages(60);
    connectAndSync();
    storeReplyTo(QStringLiteral("lost"), ReplyPreview{QStringLiteral("gone-id"), peer.id, QStringLiteral("Lost words"), {}, false});
    for (const bool mongolian : {false, true}) {
        SCOPED_TRACE(mongolian ? "mn" : "en");
        openWindow(Look{.mongolian = mongolian});
        ChatRoomScreen& screen = *openRoom(directRoom);
        tapQuoteOf(*screen.messageList(), QStringLiteral("lost"));
        ASSERT_TRUE(waitFor([&] { return !snacks->currentText().isEmpty(); }));
        EXPECT_EQ(snacks->currentText(),
                  mongolian ? QStringLiteral("Анхны мессеж олдсонгүй") : QStringLiteral("The message it answers was not found"));
        // Every page was looked through before it gave up.
        EXPECT_TRUE(screen.hasNoMoreOlder());
        EXPECT_EQ(screen.messages().first().seq, 1);
        EXPECT_FALSE(screen.highlighted());
        EXPECT_FALSE(screen.messageList()->isGliding());
        scope.reset();
        settle();
    }
}

TEST_F(AnsweredMessageJump, TheQuoteOfADeletedMessageLeadsNowhere) {
    seedPeerMessages(3);
    connectAndSync();
    storeReplyTo(QStringLiteral("late"), ReplyPreview{QStringLiteral("deleted-id"), peer.id, QString(), {}, true});
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    MessageListView& list = *screen.messageList();
    QTest::mouseMove(list.viewport(), list.quoteRect(QStringLiteral("late"))->center().toPoint());
    EXPECT_NE(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
    const int requestsBefore = int(backend.received(QStringLiteral("/v1/chats/%1/messages").arg(directRoom)).size());
    tapQuoteOf(list, QStringLiteral("late"));
    settle();
    EXPECT_FALSE(list.isGliding());
    EXPECT_FALSE(screen.isLoadingOlder());
    EXPECT_TRUE(snacks->currentText().isEmpty());
    EXPECT_EQ(int(backend.received(QStringLiteral("/v1/chats/%1/messages").arg(directRoom)).size()), requestsBefore);
}

TEST_F(AnsweredMessageJump, AJumpWhileAnOlderPageIsOnItsWayGivesUpRatherThanWaits) {
    const QList<testbackend::StoredChatMessage> seeded = seedPeerMessages(120);
    addReply(directRoom, me.id, QStringLiteral("Back to this"), QStringLiteral("reply"), seeded[0].id, time->now().addSecs(-60));
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    // The server holds the next older page back until time moves on.
    const QString pagePath = QStringLiteral("/v1/chats/%1/messages").arg(directRoom);
    const auto requestsBefore = backend.received(pagePath).size();
    backend.failNext(testbackend::Fault::delayed(pagePath, 5s));
    screen.messageList()->scrollToOldestEnd();
    // The hold starts when the server has the request, so time may move on only after that.
    ASSERT_TRUE(waitFor([&] { return screen.isLoadingOlder() && backend.received(pagePath).size() > requestsBefore; }));
    screen.messageList()->scrollToNewestEnd();
    settle();
    tapQuoteOf(*screen.messageList(), QStringLiteral("reply"));
    ASSERT_TRUE(waitFor([&] { return !snacks->currentText().isEmpty(); }));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("The message it answers was not found"));
    EXPECT_TRUE(screen.isLoadingOlder());
    EXPECT_FALSE(screen.messageList()->isGliding());

    // The page arrives all the same, and a new tap goes on from there.
    time->advance(5s);
    ASSERT_TRUE(waitFor([&] { return !screen.isLoadingOlder(); }));
    settle();
    tapQuoteOf(*screen.messageList(), QStringLiteral("reply"));
    ASSERT_TRUE(waitFor([&] { return screen.messageList()->isGliding(); }));
    time->advance(215ms);
    settle();
    EXPECT_EQ(screen.highlighted(), seeded[0].clientId);
}
