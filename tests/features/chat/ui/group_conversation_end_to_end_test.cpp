#include "chat_people_fixture.h"
#include "core/ui/themed_text.h"
#include "core/ui/unread_badge.h"
#include "features/chat/ui/chat_list_view.h"
#include "features/chat/ui/composer_field.h"
#include "features/chat/ui/message_list_view.h"
#include "features/chat/ui/message_row_layout.h"

#include <QTextLayout>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// Two people in a group and in their direct room, each with the chats tab above the open
// group room in a window of their own. Messages go out through the composers and come in
// over the chat socket; the read marks and the room lists follow from what the backend
// tells each side.
class GroupConversationEndToEnd : public ChatPeopleFixture {
protected:
    // Fake time moves on by minutes between messages, so that the list shows their times.
    GroupConversationEndToEnd() : ChatPeopleFixture(true) {}

    // A group of me and the peer that I create; both sides have stored it.
    void makeGroup() {
        group = runTask(repository->createGroup(QStringLiteral("Hikers"), {peer.id}, std::nullopt, CancelToken())).id;
        ASSERT_TRUE(waitFor([&] { return hasRoom(*peerRepository, group); }));
    }

    void openWindows() {
        const Look tall{QSize(900, 1400)};
        openMyWindow(tall);
        myTab = openChatsTab();
        myRoom = openRoom(group);
        openPeerWindow(tall);
        peerTab = openChatsTab(peerWindow);
        peerRoom = openRoom(peerWindow, group);
    }

    static bool hasRoom(const ChatRepository& user, qint64 roomId) {
        return std::any_of(user.rooms().begin(), user.rooms().end(), [&](const ChatRoom& room) { return room.id == roomId; });
    }

    // Types into the room's composer as keys.
    void type(ChatRoomScreen* room, const QString& text) {
        room->composer()->editor()->setFocus();
        QTest::keyClicks(room->composer()->editor(), text);
        settle();
    }

    // Swipes the bubble of key towards the end edge: the swipe that answers it.
    void swipeToReply(ChatRoomScreen* room, const QString& key) {
        MessageListView& list = *room->messageList();
        const std::optional<QRectF> bubble = list.bubbleRect(key);
        ASSERT_TRUE(bubble);
        const QPoint from = bubble->center().toPoint();
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
        for (int x = 10; x <= 200; x += 10) {
            QTest::mouseMove(list.viewport(), from + QPoint(x, 0));
        }
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, from + QPoint(200, 0));
        settle();
    }

    // The room's message of text sent by sender, once it is confirmed.
    static std::optional<ChatMessage> sentBy(const ChatRoomScreen* room, qint64 sender, const QString& text) {
        for (const ChatMessage& message : room->messages()) {
            if (message.senderId == sender && message.text == text && message.status == MessageStatus::sent) {
                return message;
            }
        }
        return std::nullopt;
    }

    static const MessageRow* rowOf(const ChatRoomScreen* room, const QString& key) {
        for (int row = 0; row < room->messageModel()->rowCount(); ++row) {
            if (room->messageModel()->itemAt(row)->key() == key) {
                return room->messageModel()->itemAt(row).get();
            }
        }
        return nullptr;
    }

    static bool isReadMarked(const ChatRoomScreen* room, const QString& key) {
        const MessageRow* row = rowOf(room, key);
        return row && row->read;
    }

    static QList<qint64> listedRooms(const ChatsTabScreen* tab) {
        QList<qint64> ids;
        for (int row = 0; row < tab->model()->rowCount(); ++row) {
            ids << tab->model()->itemAt(row).room.id;
        }
        return ids;
    }

    // What the room's tile shows: its preview, time and unread badge (0 when none shows).
    struct TileFace {
        QString preview;
        QString time;
        int badge = 0;
        bool operator==(const TileFace&) const = default;
    };
    static std::optional<TileFace> faceOf(const ChatsTabScreen* tab, qint64 roomId) {
        const ChatListTile* tile = tab->list()->tileFor(roomId);
        if (!tile) {
            return std::nullopt;
        }
        const bool badgeShown = tile->badgeHolder()->isVisible();
        return TileFace{tile->subtitleLabel()->text(), tile->timeLabel()->text(), badgeShown ? tile->badge()->count() : 0};
    }

    // "HH:mm" of now, as the list shows a time of today.
    QString clockNow() const { return time->now().toLocalTime().toString(QStringLiteral("HH:mm")); }

    qint64 group = 0;
    ChatsTabScreen* myTab = nullptr;
    ChatsTabScreen* peerTab = nullptr;
};

TEST_F(GroupConversationEndToEnd, AnAnswerWithAMentionReachesThePeersOpenRoomItsReadMarkComesBackAndBothListsFollow) {
    makeGroup();
    ASSERT_FALSE(HasFatalFailure());
    openWindows();
    ASSERT_TRUE(myRoom->room() && peerRoom->room());

    // The peer asks in the group; my open room shows it and reads it, and the peer's
    // bubble shows my read mark.
    time->advance(2min);
    const QString askedAt = clockNow();
    type(peerRoom, QStringLiteral("Who brings the map?"));
    click(peerWindow.scope.get(), QStringLiteral("send"));
    ASSERT_TRUE(waitFor([&] { return sentBy(myRoom, peer.id, QStringLiteral("Who brings the map?")).has_value(); }));
    const ChatMessage question = *sentBy(myRoom, peer.id, QStringLiteral("Who brings the map?"));
    EXPECT_TRUE(waitFor([&] { return isReadMarked(peerRoom, question.clientId); }));
    EXPECT_TRUE(waitFor([&] { return faceOf(myTab, group) == TileFace{QStringLiteral("Bo: Who brings the map?"), askedAt, 0}; }));

    // Then the peer writes in our direct room, which neither of us has open: it goes to the
    // top of both lists, and mine counts it unread.
    time->advance(2min);
    const QString directAt = clockNow();
    runTask(peerRepository->sendMessage(directRoom, QStringLiteral("Trailhead at nine?"), {}));
    ASSERT_TRUE(waitFor([&] {
        return listedRooms(myTab) == QList<qint64>{directRoom, group} && listedRooms(peerTab) == QList<qint64>{directRoom, group};
    }));
    EXPECT_TRUE(waitFor([&] { return faceOf(myTab, directRoom) == TileFace{QStringLiteral("Trailhead at nine?"), directAt, 1}; }));
    EXPECT_TRUE(waitFor([&] { return faceOf(peerTab, directRoom) == TileFace{QStringLiteral("You: Trailhead at nine?"), directAt, 0}; }));

    // I answer the question with a swipe and mention the peer from the suggestions.
    time->advance(2min);
    const QString answeredAt = clockNow();
    swipeToReply(myRoom, question.clientId);
    ASSERT_TRUE(myRoom->replyTo());
    type(myRoom, QStringLiteral("@"));
    click(scope.get(), QStringLiteral("mention-%1").arg(peer.id));
    type(myRoom, QStringLiteral("you do, I bring the snacks"));
    const QString answerText = QStringLiteral("@Bo you do, I bring the snacks");
    ASSERT_EQ(myRoom->composer()->text(), answerText);
    click(scope.get(), QStringLiteral("send"));
    EXPECT_FALSE(myRoom->replyTo());

    // The peer's open room shows it with the quote of the question and the mention in bold.
    ASSERT_TRUE(waitFor([&] { return sentBy(peerRoom, me.id, answerText).has_value(); }));
    const ChatMessage answer = *sentBy(peerRoom, me.id, answerText);
    EXPECT_EQ(answer.mentions, QList<qint64>{peer.id});
    settle();
    const MessageRow* received = rowOf(peerRoom, answer.clientId);
    ASSERT_NE(received, nullptr);
    ASSERT_TRUE(received->quote);
    EXPECT_EQ(received->quote->messageId, question.id);
    EXPECT_EQ(received->quote->senderName, QStringLiteral("You"));
    EXPECT_EQ(received->quote->text, QStringLiteral("Who brings the map?"));
    EXPECT_EQ(received->senderName, QStringLiteral("Me"));
    EXPECT_TRUE(peerRoom->messageList()->quoteRect(answer.clientId));
    const std::shared_ptr<const MessageRowLayout> painted = peerRoom->messageList()->layoutOf(answer.clientId);
    ASSERT_TRUE(painted && painted->text);
    const QList<QTextLayout::FormatRange> formats = painted->text->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(answerText.mid(formats[0].start, formats[0].length), QStringLiteral("@Bo"));
    EXPECT_EQ(formats[0].format.fontWeight(), QFont::Bold);

    // The peer's open room has read it: the read mark comes back to my bubble.
    EXPECT_TRUE(waitFor([&] { return isReadMarked(myRoom, answer.clientId); }));
    EXPECT_GE(backend.chatRooms().allReadSeq(group), *answer.seq);

    // Both lists put the group back on top with the answer and its time; the peer, who has
    // the group open, counts nothing unread there, and my direct room still waits for me.
    EXPECT_TRUE(waitFor([&] {
        return listedRooms(myTab) == QList<qint64>{group, directRoom} && listedRooms(peerTab) == QList<qint64>{group, directRoom};
    }));
    EXPECT_TRUE(waitFor([&] { return faceOf(myTab, group) == TileFace{QStringLiteral("You: ") + answerText, answeredAt, 0}; }));
    EXPECT_TRUE(waitFor([&] { return faceOf(peerTab, group) == TileFace{QStringLiteral("Me: ") + answerText, answeredAt, 0}; }));
    EXPECT_EQ(faceOf(myTab, directRoom), (TileFace{QStringLiteral("Trailhead at nine?"), directAt, 1}));

    // I open the direct room in the group's place: its badge goes, and the peer's message
    // there is read on their side.
    delete myRoom;
    myRoom = openRoom(directRoom);
    EXPECT_TRUE(waitFor([&] { return faceOf(myTab, directRoom) == TileFace{QStringLiteral("Trailhead at nine?"), directAt, 0}; }));
    EXPECT_TRUE(waitFor([&] {
        for (const ChatRoom& room : peerRepository->rooms()) {
            if (room.id == directRoom) {
                return room.peerLastReadSeq >= room.lastSeq && room.lastSeq > 0;
            }
        }
        return false;
    }));
}

} // namespace
} // namespace ravolin::test
