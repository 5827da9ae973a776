/*
 * Drives a chat repository with socket frames from the test backend and checks what ends up in its
 * store, its events and the requests it makes. The usual path is to post through the hub or send a
 * hand-made frame, wait until the effect shows, then settle the repository's queue before checking
 * the rest. Fake time decides when typing marks and send limits run out. The last two tests turn
 * to failing background calls and to queued steps that outlive the repository.
 */
#include "features/chat/chat_repository_fixture.h"
#include "support/log_capture.h"

#include <QWebSocket>
#include <limits>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

class ChatSocketEvents : public ChatRepositoryFixture {
protected:
    testbackend::ChatSocketHub& hub() { return backend.chatSockets(); }
    // The messages-page requests of the room, by their query texts.
    QStringList pageQueries(qint64 roomId) {
        // Includes what earlier syncs asked for, so a test that counts catch-up requests clears
        // the backend's record first.
        QStringList queries;
        for (const auto& request : backend.received(QStringLiteral("/v1/chats/%1/messages").arg(roomId))) {
            queries << request.query;
        }
        return queries;
    }
    // Bypasses the server's message history, so a frame can claim a seq or an id that the server
    // never gave out.
    void sendFrame(const QJsonObject& frame) { hub().sendToUser(me.id, frame); }
    static QJsonObject frame(const QString& type, std::initializer_list<std::pair<QString, QJsonValue>> keys) {
        QJsonObject object{{QStringLiteral("type"), type}};
        // insert replaces an equal key, so a "type" among the keys would win over the argument.
        for (const auto& [key, value] : keys) {
            object.insert(key, value);
        }
        return object;
    }
};

TEST_F(ChatSocketEvents, AGapIsCaughtUpBeforeTheMessageIsStored) {
    for (int i = 0; i < 7; ++i) {
        hub().postMessage(directRoom, peer.id, QStringLiteral("m"));
    }
    connectAndSync();
    ASSERT_EQ(storedSeqs(directRoom), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
    // The sync above may have asked for pages; from here on, a page request can only come from a
    // gap.
    backend.clearReceived();

    // 8 follows 7 and needs no catch-up.
    hub().postMessage(directRoom, peer.id, QStringLiteral("eight"));
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom).size() == 8; }));
    EXPECT_TRUE(pageQueries(directRoom).isEmpty());

    // 9 and 10 never reach the client; 11 does, after a stored 8.
    hub().faults().skipMessages = 2;
    // These become 9, 10 and 11. Only 11 arrives as a frame, so 9 and 10 have to come from a page
    // request that starts after 8.
    for (int i = 0; i < 3; ++i) {
        hub().postMessage(directRoom, peer.id, QStringLiteral("later"));
    }
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom).size() == 11; }));
    settleQueue();
    EXPECT_EQ(storedSeqs(directRoom), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // One request covers the whole gap; it is not one for each missing message.
    ASSERT_EQ(pageQueries(directRoom).size(), 1);
    EXPECT_TRUE(pageQueries(directRoom)[0].contains(QStringLiteral("afterSeq=8"))) << pageQueries(directRoom)[0].toStdString();
    EXPECT_EQ(storedRoom(directRoom)->lastSeq, 11);
}

// A frame whose seq runs ahead of the server (by a little, by a lot, or to the edge of 64
// bits) must neither hide what was missed while offline nor a later gap.
TEST_F(ChatSocketEvents, AFrameWithAnInflatedSeqHidesNeitherMissedMessagesNorLaterGaps) {
    struct Case {
        qint64 seq;
        // Whether the frame is stored at all (a seq past 2^53 is malformed).
        bool stored;
    };
    // With only seq 1 stored, 3 is just past the next expected seq, 1000 is far past it, and the
    // largest qint64 is refused when the frame is read.
    const Case cases[] = {{3, true}, {1000, true}, {std::numeric_limits<qint64>::max(), false}};
    connectAndSync();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        // A new user for each case gives a new direct room whose seqs start at 1. Braced
        // initializers are evaluated left to right, so the name uses the n already raised for the
        // address.
        const auto other = backend.addUser(
            testbackend::NewUser{QStringLiteral("p%1@example.test").arg(++n), {}, QStringLiteral("P%1").arg(n)});
        const qint64 room = backend.chatRooms().directRoom(me.id, other.id);
        // The forged frame is a copy of a real event, so it is well formed apart from its seq. It
        // gets its own id and clientId below so that it is not taken for the first message again.
        QJsonObject forged = hub().postMessage(room, other.id, QStringLiteral("first")).toEvent();
        ASSERT_TRUE(waitFor([&] { return storedSeqs(room) == QList<qint64>{1}; }));
        settleQueue();

        LogCapture log;
        forged.insert(QStringLiteral("seq"), c.seq);
        forged.insert(QStringLiteral("id"), QStringLiteral("forged-%1").arg(n));
        forged.insert(QStringLiteral("clientId"), QStringLiteral("forged-%1").arg(n));
        sendFrame(forged);
        if (c.stored) {
            ASSERT_TRUE(waitFor([&] { return storedSeqs(room) == (QList<qint64>{1, c.seq}); }));
        } else {
            ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("chat frame not handled (FormatError)")); }));
        }
        settleQueue();

        // Three messages come while the client is away; a reconnect syncs.
        repository->pause();
        // Posting before the client is offline could deliver the messages over the socket, and the
        // catch-up on reconnecting would not be tested.
        ASSERT_TRUE(waitFor([&] { return repository->connectionState() == ChatConnectionState::offline; }));
        for (int i = 0; i < 3; ++i) {
            hub().postMessage(room, other.id, QStringLiteral("missed"));
        }
        repository->resume();
        ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
        settleQueue();

        // Then a gap: the next message is lost on its way, the one after arrives.
        hub().faults().skipMessages = 1;
        // The server now holds 1 to 4, so the lost message is 5 and the next one is 6. Storing 6
        // must first fetch 5, even where a forged 1000 is already stored.
        hub().postMessage(room, other.id, QStringLiteral("lost"));
        hub().postMessage(room, other.id, QStringLiteral("after"));
        ASSERT_TRUE(waitFor([&] { return storedSeqs(room).contains(6); }));
        settleQueue();

        // In the first case the server later gives seq 3 to a real message, so 3 is listed twice.
        // removeOne takes out a single entry and leaves the real one to be compared.
        QList<qint64> real = storedSeqs(room);
        if (c.stored) {
            real.removeOne(c.seq);
        }
        EXPECT_EQ(real, serverSeqs(room));
        EXPECT_EQ(serverSeqs(room), (QList<qint64>{1, 2, 3, 4, 5, 6}));
        // The contiguous seq counts only the unbroken run from the start, so a forged 1000 does
        // not raise it past 6.
        EXPECT_EQ(runTask(store->contiguousSeq(room)), 6);
    }
}

TEST_F(ChatSocketEvents, AMessageInAnUnknownRoomFetchesTheRoomFirst) {
    connectAndSync();
    const auto other = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy")});
    // Created after the sync, so the client has no row for this room when the first message
    // arrives.
    const qint64 room = backend.chatRooms().createGroup(QStringLiteral("Later"), other.id, {me.id});
    hub().postMessage(room, other.id, QStringLiteral("one"));
    hub().postMessage(room, other.id, QStringLiteral("two"));
    ASSERT_TRUE(waitFor([&] { return storedSeqs(room).size() == 2; }));
    settleQueue();
    // Two messages arrive for the unknown room, but the room is fetched once; the second message
    // finds it stored.
    EXPECT_EQ(backend.received(QStringLiteral("/v1/chats/%1").arg(room)).size(), 1);
    EXPECT_EQ(storedRoom(room)->name, QStringLiteral("Later"));
    ASSERT_TRUE(waitFor([&] { return incoming.size() == 2; }));
    EXPECT_EQ(incoming, (QList<qint64>{room, room}));
    EXPECT_TRUE(std::any_of(repository->rooms().begin(), repository->rooms().end(), [&](const ChatRoom& r) { return r.id == room; }));
}

TEST_F(ChatSocketEvents, MyOwnMessageFromAnotherDeviceRaisesMyReadPointerAndRaisesNoEvent) {
    hub().postMessage(directRoom, peer.id, QStringLiteral("hi"));
    connectAndSync();
    ASSERT_EQ(storedRoom(directRoom)->myLastReadSeq, 0);
    hub().postMessage(directRoom, me.id, QStringLiteral("from my phone"));
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom).size() == 2; }));
    settleQueue();
    // The peer's message has seq 1 and mine seq 2. Writing in a room counts as having read it up
    // to there, so the pointer goes from 0 to 2.
    EXPECT_EQ(storedRoom(directRoom)->myLastReadSeq, 2);
    // The clock moves on before the check, so an event held back by a short timer would have
    // shown.
    time->advance(1ms);
    EXPECT_TRUE(incoming.isEmpty());
}

TEST_F(ChatSocketEvents, AMessageFromAnotherUserClearsTheirTypingMarkAndTheirBlock) {
    connectAndSync();
    // Sets up the block by hand; a message from the peer is then proof that it no longer holds.
    runTask(store->markBlockedByThem(directRoom));
    sendFrame(frame(QStringLiteral("typing"), {{QStringLiteral("roomId"), directRoom}, {QStringLiteral("userId"), peer.id}}));
    ASSERT_TRUE(waitFor([&] { return repository->isAnyoneTyping(directRoom); }));
    hub().postMessage(directRoom, peer.id, QStringLiteral("hi"));
    ASSERT_TRUE(waitFor([&] { return !repository->isAnyoneTyping(directRoom) && storedSeqs(directRoom).size() == 1; }));
    settleQueue();
    EXPECT_FALSE(storedRoom(directRoom)->blocked.has_value());
    ASSERT_TRUE(waitFor([&] { return incoming == QList<qint64>{directRoom}; }));
}

TEST_F(ChatSocketEvents, AMessageInTheOpenRoomWhileInFrontIsMarkedReadAndTheServerTold) {
    connectAndSync();
    repository->setOpenRoom(directRoom);
    hub().postMessage(directRoom, peer.id, QStringLiteral("seen at once"));
    // The unread count is taken from the server's view of the room, so this also waits for the
    // read frame to get there, not just for the local pointer.
    ASSERT_TRUE(waitFor([&] { return backend.chatRooms().roomJson(directRoom, me.id, [](qint64) { return false; })
                                          .value(QStringLiteral("unread")).toInteger() == 0 &&
                                      storedSeqs(directRoom).size() == 1; }));
    settleQueue();
    EXPECT_EQ(storedRoom(directRoom)->myLastReadSeq, 1);

    repository->setForeground(false);
    hub().postMessage(directRoom, peer.id, QStringLiteral("in the background"));
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom).size() == 2; }));
    settleQueue();
    // The second message is stored, but the pointer stays at 1: an open room counts as read only
    // while the app is in front.
    EXPECT_EQ(storedRoom(directRoom)->myLastReadSeq, 1);
    // Coming to the front marks the open room read.
    repository->setForeground(true);
    ASSERT_TRUE(waitFor([&] { return storedRoom(directRoom)->myLastReadSeq == 2; }));
}

TEST_F(ChatSocketEvents, MarkingReadTellsTheServerOnlyWhenThePointerMoves) {
    hub().postMessage(directRoom, peer.id, QStringLiteral("unread"));
    connectAndSync();
    runTask(repository->markRoomRead(directRoom));
    EXPECT_EQ(storedRoom(directRoom)->myLastReadSeq, 1);

    // Read to its last seq already: nothing to tell. A message sent after it arrives after
    // any frame sent before it.
    runTask(repository->markRoomRead(directRoom));
    runTask(repository->sendMessage(directRoom, QStringLiteral("after"), {}));
    ASSERT_TRUE(waitFor([&] { return hub().sends().size() == 1; }));
    // The one frame belongs to the move from 0 to 1. The second call found the pointer at 1
    // already.
    ASSERT_EQ(hub().reads().size(), 1);
    EXPECT_EQ(hub().reads()[0].value(QStringLiteral("roomId")).toInteger(), directRoom);
    EXPECT_EQ(hub().reads()[0].value(QStringLiteral("seq")).toInteger(), 1);
}

TEST_F(ChatSocketEvents, ReadFramesMoveTheRightPointers) {
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("G"), peer.id, {me.id});
    // Leaves both rooms with a last seq of 5, which is the ceiling for the pointers below.
    for (int i = 0; i < 5; ++i) {
        hub().postMessage(directRoom, peer.id, QStringLiteral("d"));
        hub().postMessage(group, peer.id, QStringLiteral("g"));
    }
    connectAndSync();
    struct Case {
        const char* name;
        qint64 room;
        qint64 reader;
        qint64 seq;
        // When empty, the key is left out of the frame altogether.
        std::optional<qint64> allReadSeq;
        qint64 myRead;
        qint64 peerRead;
    };
    // The cases run in order on the same rooms and build on each other. In the group the peer
    // pointer stays at 0 for a plain read, goes to 3 with allReadSeq 3, and is still 3 after
    // allReadSeq 1.
    const Case cases[] = {
        {"my read past the end stops at the last seq", directRoom, me.id, 50, std::nullopt, 5, 5},
        {"the peer's read in a direct room", directRoom, peer.id, 5, std::nullopt, 5, 5},
        {"a member's read in a group moves nothing", group, peer.id, 4, std::nullopt, 0, 0},
        {"allReadSeq moves a group's pointer", group, peer.id, 4, 3, 0, 3},
        {"a peer pointer never moves down", group, peer.id, 1, 1, 0, 3},
    };
    for (const Case& c : cases) {
        QJsonObject read = frame(QStringLiteral("read"), {{QStringLiteral("roomId"), c.room}, {QStringLiteral("seq"), c.seq},
                                                          {QStringLiteral("userId"), c.reader}});
        if (c.allReadSeq) {
            read.insert(QStringLiteral("allReadSeq"), *c.allReadSeq);
        }
        // The revision rises even for a frame that moves no pointer. Waiting for it shows that the
        // frame was handled; otherwise a check for unchanged values could pass before the frame
        // arrived.
        const qint64 before = repository->roomRevision(c.room);
        sendFrame(read);
        ASSERT_TRUE(waitFor([&] { return repository->roomRevision(c.room) > before; })) << c.name;
        settleQueue();
        EXPECT_EQ(storedRoom(c.room)->myLastReadSeq, c.myRead) << c.name;
        EXPECT_EQ(storedRoom(c.room)->peerLastReadSeq, c.peerRead) << c.name;
    }
}

TEST_F(ChatSocketEvents, TypingMarksLastFiveSecondsAfterTheLatestFrameAndMineAreIgnored) {
    connectAndSync();
    const auto typing = [&](qint64 userId) {
        sendFrame(frame(QStringLiteral("typing"), {{QStringLiteral("roomId"), directRoom}, {QStringLiteral("userId"), userId}}));
    };
    int changes = 0;
    QObject::connect(repository.get(), &ChatRepository::changed, [&] { ++changes; });
    // Mine goes out first, so it has already arrived when the peer's mark appears and the list of
    // typing users can show that it was ignored.
    typing(me.id);
    typing(peer.id);
    ASSERT_TRUE(waitFor([&] { return repository->isAnyoneTyping(directRoom); }));
    EXPECT_EQ(repository->typingUsers(directRoom), QList<qint64>{peer.id});
    time->advance(4s);
    typing(peer.id);
    // The second frame must be handled before the clock moves again, or its five seconds would be
    // counted from a later moment.
    ASSERT_TRUE(waitFor([&] { return changes >= 2; }));
    // 4 s and 4.999 s make 8.999 s since the first frame, long past its own five seconds. The mark
    // lasts only because the second frame renewed it, and the next millisecond ends it.
    time->advance(4999ms);
    EXPECT_TRUE(repository->isAnyoneTyping(directRoom)) << "9 s after the first frame, 5 s after the second";
    time->advance(1ms);
    EXPECT_FALSE(repository->isAnyoneTyping(directRoom));
    EXPECT_TRUE(repository->typingUsers(directRoom).isEmpty());
}

TEST_F(ChatSocketEvents, PresenceUpdatesThePeerOnlyWithAnOnlineFlag) {
    connectAndSync();
    ASSERT_FALSE(storedRoom(directRoom)->peer->online);
    // A presence frame without the flag still raises the revision, which tells when to check that
    // the peer was left offline.
    const qint64 before = repository->roomRevision(directRoom);
    sendFrame(frame(QStringLiteral("presence"), {{QStringLiteral("userId"), peer.id}}));
    ASSERT_TRUE(waitFor([&] { return repository->roomRevision(directRoom) > before; }));
    settleQueue();
    EXPECT_FALSE(storedRoom(directRoom)->peer->online);
    sendFrame(frame(QStringLiteral("presence"), {{QStringLiteral("userId"), peer.id}, {QStringLiteral("online"), true}}));
    ASSERT_TRUE(waitFor([&] { return storedRoom(directRoom)->peer->online; }));
}

TEST_F(ChatSocketEvents, ADeletedEventTombstonesTheMessage) {
    const auto message = hub().postMessage(directRoom, peer.id, QStringLiteral("oops"));
    connectAndSync();
    ASSERT_TRUE(hub().deleteMessage(directRoom, message.id));
    ASSERT_TRUE(waitFor([&] {
        // The row has to stay in the list with its deleted flag set; a removed row would give a
        // size of 0.
        const auto messages = runTask(store->loadMessages(directRoom, 10));
        return messages.size() == 1 && messages[0].deleted;
    }));
    // The room's last message must show the deletion as well, not just the message list.
    EXPECT_TRUE(storedRoom(directRoom)->lastMessage->deleted);
}

TEST_F(ChatSocketEvents, ADeletedMessageTakesItsDownloadedFilesWithIt) {
    connectAndSync();
    // Two received photos, both downloaded on this device.
    const auto photoMessage = [&](const QString& id, qint64 seq) {
        ChatMedia photo;
        photo.id = id + QStringLiteral("-photo");
        photo.kind = ChatMediaKind::image;
        photo.url = QStringLiteral("https://media.invalid/") + photo.id;
        photo.size = 3;
        photo.mime = QStringLiteral("image/jpeg");
        // An hour ahead of the fake clock, so the link has not expired during the test.
        photo.expiresAt = Timestamp::fromDateTime(time->now().addSecs(3600));
        ChatMessage message;
        message.id = id;
        message.roomId = directRoom;
        message.seq = seq;
        message.senderId = peer.id;
        message.clientId = id + QStringLiteral("-client");
        message.media = {photo};
        message.createdAt = Timestamp::fromDateTime(time->now());
        message.status = MessageStatus::sent;
        return message;
    };
    // Written straight to the store, so the server does not know these messages and the deletion
    // below has to be a hand-made frame.
    runTask(store->storeServerMessages(directRoom, {photoMessage(QStringLiteral("gone"), 1), photoMessage(QStringLiteral("kept"), 2)}));
    // Puts a file where a download would be, in a folder named after the media id. EXPECT_TRUE is
    // used because ASSERT_TRUE cannot stand in a lambda that returns a value.
    const auto downloaded = [&](const QString& mediaId) {
        QDir(chatFiles()).mkpath(mediaId);
        QFile file(QDir(chatFiles()).filePath(mediaId + QStringLiteral("/") + mediaId + QStringLiteral(".jpg")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpg");
        return file.fileName();
    };
    const QString gone = downloaded(QStringLiteral("gone-photo"));
    const QString kept = downloaded(QStringLiteral("kept-photo"));

    // The frame names only the message; the repository has to find the media ids, and from them
    // the folders, through the stored row.
    sendFrame(frame(QStringLiteral("deleted"), {{QStringLiteral("roomId"), directRoom}, {QStringLiteral("messageId"), QStringLiteral("gone")}}));
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(gone); }));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(gone).path()));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(ChatSocketEvents, ErrorFramesActOnTheUnsentRowsTheyName) {
    connectAndSync();
    const auto pending = [&](const QString& clientId) {
        ChatMessage m;
        m.roomId = directRoom;
        m.senderId = me.id;
        m.clientId = clientId;
        m.text = QStringLiteral("x");
        m.createdAt = Timestamp::fromDateTime(time->now());
        m.status = MessageStatus::pending;
        runTask(store->insertPending(m));
    };
    // Looks among the unsent rows only and gives "gone" when none has this client id.
    const auto status = [&](const QString& clientId) -> QString {
        const auto row = runTask(store->unsentByClientId(clientId));
        return row ? toString(row->status) : QStringLiteral("gone");
    };
    const auto error = [&](const QString& code, std::optional<QString> clientId) {
        QJsonObject frame{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("code"), code}};
        if (clientId) {
            frame.insert(QStringLiteral("clientId"), *clientId);
        }
        // The room's revision rises for each error frame sent here, even one with no client id or
        // an unknown one, so it serves as the sign that the frame was handled.
        const qint64 before = repository->roomRevision(directRoom);
        sendFrame(frame);
        EXPECT_TRUE(waitFor([&] { return repository->roomRevision(directRoom) > before; }));
        settleQueue();
        time->advance(1ms);
    };
    LogCapture log;
    pending(QStringLiteral("a"));
    pending(QStringLiteral("b"));
    pending(QStringLiteral("c"));
    // The rows d and e are added after the block, and they are the ones the next error frames
    // name.
    runTask(store->setPeerBlocked(peer.id, BlockedBy::me));
    pending(QStringLiteral("d"));
    pending(QStringLiteral("e"));

    error(QStringLiteral("INVALID_MEDIA"), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("chat error frame (INVALID_MEDIA)")));
    EXPECT_TRUE(errors.isEmpty()) << "without a client id it only logs";

    // A refused attachment leaves the row in place as failed, while a refused text, next, removes
    // its row.
    error(QStringLiteral("INVALID_MEDIA"), QStringLiteral("d"));
    EXPECT_EQ(status(QStringLiteral("d")), QStringLiteral("MessageStatus.failed"));
    error(QStringLiteral("INVALID_TEXT"), QStringLiteral("e"));
    EXPECT_EQ(status(QStringLiteral("e")), QStringLiteral("gone"));
    // No row has the client id "x", and the final list shows that this frame raised no error
    // event.
    error(QStringLiteral("RATE_LIMITED"), QStringLiteral("x"));

    // A room I blocked keeps my mark; its pending messages go all the same.
    pending(QStringLiteral("f"));
    // BLOCKED normally tells of a block by the other side. Here my own mark must not be
    // overwritten, though the pending row is still removed.
    error(QStringLiteral("BLOCKED"), QStringLiteral("f"));
    EXPECT_EQ(status(QStringLiteral("f")), QStringLiteral("gone"));
    EXPECT_EQ(storedRoom(directRoom)->blocked, BlockedBy::me);
    EXPECT_EQ(status(QStringLiteral("d")), QStringLiteral("MessageStatus.failed")) << "failed rows stay";

    // Three of the five frames raise an event: the one without a client id and the one for "x" are
    // missing from the list.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("INVALID_MEDIA"), QStringLiteral("INVALID_TEXT"), QStringLiteral("BLOCKED")}));
}

TEST_F(ChatSocketEvents, AFrameThatFailsIsLoggedAndLaterFramesAreHandled) {
    connectAndSync();
    LogCapture log;
    // Lacks the userId that a read frame needs; the message frame after it has nothing but a room.
    sendFrame(frame(QStringLiteral("read"), {{QStringLiteral("roomId"), directRoom}, {QStringLiteral("seq"), 1}}));
    sendFrame(frame(QStringLiteral("message"), {{QStringLiteral("roomId"), directRoom}}));
    hub().postMessage(directRoom, peer.id, QStringLiteral("fine"));
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom).size() == 1; }));
    // Both bad frames were sent before the good message, so each has been logged by the time that
    // one is stored.
    EXPECT_EQ(log.lines().filter(QStringLiteral("chat frame not handled (FormatError)")).size(), 2) << log.joined().toStdString();
}

TEST_F(ChatSocketEvents, SendTypingSendsAtMostOneFramePerThreeSecondsAndOnlyOnline) {
    make();
    // There is no connection yet, so this call sends nothing, and it must not use up the three
    // seconds of the first call made online.
    repository->sendTyping(directRoom);
    connectAndSync();
    // A client of the peer hears the typing frames.
    int heard = 0;
    const auto peerTokens = backend.issueSession(peer.id);
    QWebSocket peerSocket;
    QObject::connect(&peerSocket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        heard += text.contains(QStringLiteral("\"typing\"")) ? 1 : 0;
    });
    peerSocket.open(chatSocketUrl(backend.baseUrl()));
    ASSERT_TRUE(waitFor([&] { return peerSocket.state() == QAbstractSocket::ConnectedState; }));
    peerSocket.sendTextMessage(QStringLiteral("{\"type\":\"auth\",\"token\":\"%1\"}").arg(peerTokens.accessToken));
    // One socket is mine and the other the peer's. Typing frames sent before the peer's socket is
    // ready would not be heard.
    ASSERT_TRUE(waitFor([&] { return backend.chatSockets().readySockets() == 2; }));

    // Of these four calls the first is sent. The second and the one at 2999 ms fall within its
    // three seconds, and the one at 3000 ms is sent again, which makes two.
    repository->sendTyping(directRoom);
    repository->sendTyping(directRoom);
    time->advance(2999ms);
    repository->sendTyping(directRoom);
    time->advance(1ms);
    repository->sendTyping(directRoom);
    ASSERT_TRUE(waitFor([&] { return heard == 2; }));
    // The message's round trip gives a surplus typing frame time to arrive before the count is
    // checked again.
    hub().postMessage(directRoom, peer.id, QStringLiteral("sync point"));
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom).size() == 1; }));
    EXPECT_EQ(heard, 2);
}

} // namespace
} // namespace ravolin::test

namespace ravolin::test {
namespace {

TEST_F(ChatRepositoryFixture, AFailureOfACallStartedWithoutWaitingIsLoggedAndEndsNothing) {
    make();
    LogCapture log;
    // With the store closed under the repository, the store steps of the three calls below fail
    // with DatabaseClosed. None of the calls returns a task to wait on, so the log is where the
    // failures show.
    runTask(store->close());
    repository->setOpenRoom(directRoom);
    repository->setForeground(true);
    repository->resume();
    // Opening the room and coming to the front each start marking the room read, which gives two
    // lines. The refresh started by resume fails separately.
    ASSERT_TRUE(waitFor([&] { return log.lines().filter(QStringLiteral("chat room not marked read (DatabaseClosed)")).size() == 2; }))
        << log.joined().toStdString();
    EXPECT_TRUE(waitFor([&] { return log.contains(QStringLiteral("chat rooms not refreshed (DatabaseClosed)")); }));
}

// A frame's reload or an upload's store step queued just before the repository goes would
// get its turn after the repository, and its step works on the repository.
TEST_F(ChatRepositoryFixture, AStepStillWaitingForItsTurnWhenTheRepositoryGoesNeverRuns) {
    make();
    // Keeps the first step running for as long as the test wants, so the second one stays in the
    // queue behind it.
    Completer<void> gate;
    bool holdingEnded = false;
    bool laterRan = false;
    QCoro::Task<> holding = repository->enqueue<void>([held = gate.future(), &holdingEnded]() -> QCoro::Task<> {
        co_await held;
        holdingEnded = true;
    });
    QCoro::Task<> later = repository->enqueue<void>([&laterRan]() -> QCoro::Task<> {
        laterRan = true;
        co_return;
    });
    // At this point one step is suspended halfway and the other has not begun.
    repository.reset();
    // The waiting caller gets the exception while the gate is still shut, so it does not hang on
    // the step ahead of it.
    EXPECT_THROW(runTask(std::move(later)), LifetimeEnded);
    // A step that has already begun may run to its end after the repository is gone, so it must
    // not rely on the repository once it resumes.
    gate.complete();
    ASSERT_TRUE(waitFor([&] { return holdingEnded; }));
    // One more round of the event loop, in which the dropped step would run if it were still
    // queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(laterRan);
    // The first step did finish, yet its caller is still told that the repository's lifetime
    // ended.
    EXPECT_THROW(runTask(std::move(holding)), LifetimeEnded);
}

} // namespace
} // namespace ravolin::test
