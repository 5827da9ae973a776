// Screenshots of the chats tab and of rooms with every kind of row and bubble state, narrow
// and wide, light and dark, English and Mongolian, saved under the screenshot folder
// ("chat-" + screen + size + theme + language) for review.
#include "chat_screen_fixture.h"

#include "features/chat/ui/message_rows.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// The tests fill the backend once, then open a new window for each look, take its screenshots and
// drop it, while the repository and backend live on. The checks on the way make sure that the
// wanted state is there before the picture is taken; the pictures themselves are not compared with
// anything.
class ChatScreensGallery : public ChatScreenFixture {
protected:
    // Two rooms that hold every row kind between them, and a third person's room.
    void seed() {
        // The users come first because the group is created from their ids.
        ann = backend.addUser(testbackend::NewUser{QStringLiteral("ann@example.test"), {}, QStringLiteral("Ann Lee")});
        cy = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy Dorj")});
        group = backend.chatRooms().createGroup(QStringLiteral("Trail crew"), peer.id, {me.id, ann.id, cy.id});
        cyRoom = backend.chatRooms().directRoom(me.id, cy.id);
        // Message times are counted back from the fake clock, and the group gets one block a day
        // earlier, so its rows span two days.
        const QDateTime now = time->now();
        const QDateTime yesterday = now.addDays(-1);
        auto& rooms = backend.chatRooms();
        // No text but a system object: this becomes the "created" line. It lies ten minutes before
        // the first message, at the head of the group.
        rooms.addMessage(group, peer.id, std::nullopt, QStringLiteral("g0"),
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("created")}, {QStringLiteral("actor"), peer.id}},
                         yesterday.addSecs(-600));
        rooms.addMessage(group, ann.id, QStringLiteral("Hi all! Are we still on for Saturday?"), QStringLiteral("g1"), {}, yesterday);
        rooms.addMessage(group, ann.id, QStringLiteral("I can bring the map."), QStringLiteral("g2"), {}, yesterday.addSecs(30));
        // Deleting takes the id the backend gave out, not the client id g3, so it is kept from the
        // answer.
        const QString oops =
            rooms.addMessage(group, ann.id, QStringLiteral("Wrong chat, sorry"), QStringLiteral("g3"), {}, yesterday.addSecs(60)).id;
        rooms.deleteMessage(group, oops);
        rooms.addMessage(group, peer.id, QStringLiteral("Count me in"), QStringLiteral("g4"), {}, now.addSecs(-3000));
        // Kept because the reply stored further down quotes its id and text.
        mine = rooms.addMessage(group, me.id,
                                QStringLiteral("Great, see you at 7 at the trailhead. Bring water and a warm layer — it gets "
                                               "cold up there before sunrise."),
                                QStringLiteral("g5"), {}, now.addSecs(-2000));

        rooms.addMessage(directRoom, me.id, QStringLiteral("Are you coming tonight?"), QStringLiteral("d1"), {}, now.addSecs(-1800));
        rooms.addMessage(directRoom, peer.id, QStringLiteral("Yes! Ten minutes"), QStringLiteral("d2"), {}, now.addSecs(-1700));
        rooms.addMessage(directRoom, me.id, QStringLiteral("Bring snacks"), QStringLiteral("d3"), {}, now.addSecs(-1600));
        // The peer has read up to sequence number 2, so my d1 counts as read while the later d3
        // stays merely sent.
        rooms.raiseRead(directRoom, peer.id, 2);
        for (int i = 1; i <= 3; ++i) {
            // Adding i puts the messages one second apart, at 899, 898 and 897 seconds ago, so
            // their times follow their order.
            rooms.addMessage(cyRoom, cy.id, QStringLiteral("Ping %1").arg(i), QStringLiteral("c%1").arg(i), {}, now.addSecs(-900 + i));
        }
        // What the backend should deliver has to be in place before this sync; the rows after it
        // go straight into the local store.
        connectAndSync();

        // A reply with a mention, and my messages still in the outbox: one waiting, one failed.
        ChatMessage reply;
        reply.id = QStringLiteral("g6-id");
        reply.roomId = group;
        // One past the backend's last number, so the reply sorts after g5 and takes no number
        // already in use. The backend itself knows nothing of this message.
        reply.seq = backend.chatRooms().lastSeq(group) + 1;
        reply.senderId = cy.id;
        reply.clientId = QStringLiteral("g6");
        reply.text = QStringLiteral("@Me sounds good, I'll drive. Ann, need a ride?");
        reply.mentions = {me.id};
        reply.replyTo = ReplyPreview{mine.id, me.id, mine.text, {}, false};
        reply.createdAt = Timestamp::fromDateTime(now.addSecs(-1000));
        runTask(store->storeServerMessages(group, {reply}));
        // Writes a pending row directly instead of calling sendMessage, so it has no server id or
        // sequence number. The age is in seconds: 60 and 30 put d4 before d5.
        const auto unsent = [&](qint64 roomId, const QString& clientId, const QString& text, int ago) {
            ChatMessage message;
            message.roomId = roomId;
            message.senderId = me.id;
            message.clientId = clientId;
            message.text = text;
            message.status = MessageStatus::pending;
            message.createdAt = Timestamp::fromDateTime(now.addSecs(-ago));
            runTask(store->insertPending(message));
        };
        unsent(directRoom, QStringLiteral("d4"), QStringLiteral("On my way"), 60);
        unsent(directRoom, QStringLiteral("d5"), QStringLiteral("Photos later"), 30);
        // The row is found by its client id and must already be stored as pending. d4 is left as
        // it is, which gives one waiting and one failed message.
        runTask(store->markFailed(QStringLiteral("d5")));
        runTask(store->setMutedUntil(cyRoom, QStringLiteral("forever")));
        // Comes last, after the writes that went past the repository.
        runTask(repository->refreshRooms());
        settle();
    }

    // screenshot() answers the path whether or not the file was written, so loading it back is the
    // proof. A null image stands for a missing file as well as an unreadable one.
    static void expectSaved(const QStringList& paths) {
        for (const QString& path : paths) {
            const QImage shot(path);
            EXPECT_FALSE(shot.isNull()) << path.toStdString();
        }
    }

    // The name has to differ for every look, or a later picture would replace an earlier one. The
    // limit of 1100 splits the widths used here, 420 and 1200: the tab at 420 in dark Mongolian
    // gives chat-tab-narrow-dark-mn.
    QString name(const QString& screen, const Look& look) const {
        return QStringLiteral("chat-%1-%2-%3-%4")
            .arg(screen, look.size.width() < 1100 ? QStringLiteral("narrow") : QStringLiteral("wide"),
                 look.dark ? QStringLiteral("dark") : QStringLiteral("light"), look.mongolian ? QStringLiteral("mn") : QStringLiteral("en"));
    }

    testbackend::SeededUser ann;
    testbackend::SeededUser cy;
    qint64 group = 0;
    qint64 cyRoom = 0;
    testbackend::StoredChatMessage mine;
};

} // namespace

// Two sizes, two themes and two languages make 8 looks with 3 pictures each, 24 files in all.
TEST_F(ChatScreensGallery, ChatsTabAndRoomsInEveryLook) {
    seed();
    QStringList saved;
    for (const QSize size : {QSize(420, 820), QSize(1200, 820)}) {
        for (const bool dark : {false, true}) {
            for (const bool mongolian : {false, true}) {
                const Look look{size, mongolian, dark};
                SCOPED_TRACE(name(QStringLiteral("look"), look).toStdString());
                openWindow(look);
                ChatsTabScreen* tab = openChatsTab();
                // The typing notice travels over the socket, so the picture has to wait until the
                // repository knows of it, and then for the repaint.
                backend.chatSockets().sendTyping(group, ann.id);
                ASSERT_TRUE(waitFor([&] { return repository->isAnyoneTyping(group); }));
                settle();
                // The direct room, the group and the room with Cy.
                ASSERT_EQ(tab->model()->rowCount(), 3);
                saved << screenshot(name(QStringLiteral("tab"), look));
                // Screens share the window's one column, so each is deleted before the next is
                // added; otherwise both would be in the picture.
                delete tab;

                ChatRoomScreen* room = openRoom(directRoom);
                // Every state of my own messages: read, sent, waiting, failed.
                QList<MessageStatus> states;
                // Read is not a MessageStatus but follows from the peer's read position, so this
                // list can only show the waiting and failed ones apart from sent.
                for (const ChatMessage& message : room->messages()) {
                    states << message.status;
                }
                EXPECT_TRUE(states.contains(MessageStatus::pending));
                EXPECT_TRUE(states.contains(MessageStatus::failed));
                saved << screenshot(name(QStringLiteral("direct"), look));
                delete room;

                room = openRoom(group);
                // The last message is the stored reply g6, so the picture also shows the composer
                // while it answers a message.
                room->startReply(room->messages().last());
                saved << screenshot(name(QStringLiteral("group"), look));
                delete room;
                // Destroys the window; root, column and snacks are stale until the next openWindow
                // sets them. Settling runs what the teardown queued.
                scope.reset();
                settle();
            }
        }
    }
    expectSaved(saved);
}

// Takes 3 pictures in each of 4 looks, all at the narrow size. The paused upload belongs to the
// repository, so it is set up once and outlives each window.
TEST_F(ChatScreensGallery, UploadWaitQuoteHighlightAndQuickNewGroupInEveryLook) {
    // The full storage pause lasts 15 minutes: the socket's pings keep to real time.
    socketOnRealTime = true;
    const QDateTime now = time->now();
    auto& rooms = backend.chatRooms();
    const testbackend::StoredChatMessage plan =
        rooms.addMessage(directRoom, peer.id, QStringLiteral("Meet at the north gate at 7?"), QStringLiteral("q1"), {}, now.addSecs(-1800));
    // Puts four messages between the plan and its answer. Odd numbers are mine and even ones the
    // peer's, a minute apart, with client ids q2 to q5 because q1 is the plan.
    for (int i = 1; i <= 4; ++i) {
        rooms.addMessage(directRoom, i % 2 ? me.id : peer.id, QStringLiteral("Chat %1").arg(i), QStringLiteral("q%1").arg(i + 1), {},
                         now.addSecs(-1700 + 60 * i));
    }
    addReply(directRoom, me.id, QStringLiteral("Yes, north gate it is"), QStringLiteral("reply"), plan.id, now.addSecs(-600));
    connectAndSync();
    // Has to be set before the send, as it is the next request to the media path that gets the 507
    // answer. That answer is what puts the upload on hold.
    backend.failNext(testbackend::Fault::failing(QStringLiteral("/v1/media"), 507, QStringLiteral("STORAGE_FULL")));
    runTask(repository->sendMessage(directRoom, QStringLiteral("Map of the trail"), {preparedPhoto(QStringLiteral("map"), 500)}));
    // A hold can exist without being shown yet, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return repository->uploadHold() && repository->uploadHold()->shown; }));

    QStringList saved;
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            const Look look{QSize(420, 820), mongolian, dark};
            SCOPED_TRACE(name(QStringLiteral("extras"), look).toStdString());
            openWindow(look);
            ChatsTabScreen* tab = openChatsTab();
            ASSERT_NE(shown(QStringLiteral("quickNew")), nullptr);
            saved << screenshot(name(QStringLiteral("quicknew"), look));
            delete tab;

            ChatRoomScreen* room = openRoom(directRoom);
            MessageListView& list = *room->messageList();
            // The photo message was sent last, so it ends the list. Finding its wait area proves
            // that the notice is laid out before the picture is taken.
            const QString pendingKey = room->messages().last().clientId;
            ASSERT_TRUE(list.uploadWaitRect(pendingKey));
            saved << screenshot(name(QStringLiteral("uploadwait"), look));
            const std::optional<QRectF> quote = list.quoteRect(QStringLiteral("reply"));
            ASSERT_TRUE(quote);
            // The rectangle is in the coordinates of the viewport, which is why the click goes
            // there and not to the list itself.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, quote->center().toPoint());
            settle();
            // Time moves in two steps with a settle between them, so that work set off by the
            // first 215 ms is under way before the next 200 ms pass.
            time->advance(std::chrono::milliseconds(215));
            settle();
            time->advance(std::chrono::milliseconds(200));
            // Names the quoted plan, not the reply that was clicked.
            ASSERT_EQ(room->highlighted(), QStringLiteral("q1"));
            saved << screenshot(name(QStringLiteral("highlight"), look));
            delete room;
            scope.reset();
            settle();
        }
    }
    expectSaved(saved);
}
