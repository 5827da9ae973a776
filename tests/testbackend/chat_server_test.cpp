/*
 * Exercises the test backend's chat side from outside, over its HTTP paths and its WebSocket. The
 * fixture starts a backend inside the test process; tests fill it through direct calls on the
 * backend object, take an access token from issueSession, and then read JSON through get() or
 * exchange frames through RawClient. Network traffic is real and is awaited with waitUntil, while
 * the backend is given the fixture's FakeTime as its clock, so a scripted friend's answer comes
 * when the test moves that clock.
 */
#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "support/fake_time.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// A raw WebSocket client of the chat socket, as any client would speak to it.
struct RawClient {
    QWebSocket socket;
    QList<QJsonObject> frames;

    explicit RawClient(const QUrl& url) {
        // The handler is attached before open() so that no early frame is missed. It captures
        // this, so the object has to stay where it was built; the QWebSocket member already rules
        // out copying. Text that is not a JSON object is stored as an empty object.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { frames << QJsonDocument::fromJson(text.toUtf8()).object(); });
        socket.open(url);
        // A frame sent before the connection is up would be lost, so the constructor waits here.
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    void send(const QJsonObject& frame) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson())); }
    // Lists the type of each frame in order of arrival, so tests can use contains() and count() on
    // it. A frame without a type still takes a place, as an empty string.
    QStringList types() const {
        QStringList list;
        for (const QJsonObject& frame : frames) {
            list << frame.value(QStringLiteral("type")).toString();
        }
        return list;
    }
};

class ChatServer : public ::testing::Test {
protected:
    ChatServer() { backend.start(); }
    QUrl socketUrl() const { return QUrl(backend.baseUrl().toString().replace(QStringLiteral("http:"), QStringLiteral("ws:")) + QStringLiteral("/v1/ws")); }
    // Waits for the reply and hands back only its JSON body. The HTTP status is dropped, so a
    // refusal has to be recognised by the "error" object in the result.
    QJsonObject get(const QString& pathAndQuery, const QString& token) {
        QNetworkRequest request(QUrl(backend.baseUrl().toString() + pathAndQuery));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = network.get(request);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // Deletion is only queued for the event loop, so the body can still be read on the next
        // line.
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    // Keeps the order of the page, so comparing with a list checks the sorting as well as the
    // content.
    static QList<qint64> seqsOf(const QJsonObject& page) {
        QList<qint64> seqs;
        for (const QJsonValue& message : page.value(QStringLiteral("messages")).toArray()) {
            seqs << message.toObject().value(QStringLiteral("seq")).toInteger();
        }
        return seqs;
    }

    // Declared before the backend because members are initialised in this order and the backend's
    // options take the pointer.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    QNetworkAccessManager network;
};

TEST_F(ChatServer, PagesMessagesAfterAndBeforeASeqAndListsDeletions) {
    const auto me = backend.addUser({QStringLiteral("me@x.test"), {}, QStringLiteral("Me")});
    const auto bo = backend.addUser({QStringLiteral("bo@x.test"), {}, QStringLiteral("Bo")});
    const qint64 room = backend.chatRooms().directRoom(me.id, bo.id);
    for (int i = 0; i < 8; ++i) {
        backend.chatSockets().postMessage(room, bo.id, QStringLiteral("m"));
    }
    // A message id is built from the room and the seq, so this deletes the third of the eight
    // messages.
    ASSERT_TRUE(backend.chatSockets().deleteMessage(room, QStringLiteral("msg-%1-3").arg(room)));
    const QString token = backend.issueSession(me.id).accessToken;
    const QString messages = QStringLiteral("/v1/chats/%1/messages").arg(room);
    // Both cursors leave out the seq they name and the page holds the messages nearest to it, in
    // rising order. After 5 with limit 2 gives 6 and 7 out of 6 to 8; before 5 with limit 3 gives
    // 2, 3 and 4 out of 1 to 4. Seq 3 keeps its place although it was deleted.
    EXPECT_EQ(seqsOf(get(messages + QStringLiteral("?afterSeq=5&limit=2"), token)), (QList<qint64>{6, 7}));
    EXPECT_EQ(seqsOf(get(messages + QStringLiteral("?beforeSeq=5&limit=3"), token)), (QList<qint64>{2, 3, 4}));
    // The epoch as the starting point takes in any deletion, yet the list holds one entry, so
    // messages that were not deleted stay out of this form of the answer.
    const QJsonArray deleted = get(messages + QStringLiteral("?deletedSince=1970-01-01T00:00:00Z"), token).value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].toObject().value(QStringLiteral("id")).toString(), QStringLiteral("msg-%1-3").arg(room));
    const QJsonObject listed = get(QStringLiteral("/v1/chats"), token).value(QStringLiteral("rooms")).toArray()[0].toObject();
    EXPECT_EQ(listed.value(QStringLiteral("lastSeq")).toInteger(), 8);
    // Bo wrote all eight and the reader has opened none; the deleted one still counts as unread.
    EXPECT_EQ(listed.value(QStringLiteral("unread")).toInteger(), 8);
    EXPECT_EQ(listed.value(QStringLiteral("peer")).toObject().value(QStringLiteral("displayName")).toString(), QStringLiteral("Bo"));
    const QString stranger = backend.issueSession(backend.addUser({QStringLiteral("cy@x.test"), {}, {}}).id).accessToken;
    EXPECT_EQ(get(messages, stranger).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
              QStringLiteral("NOT_A_MEMBER"));
}

TEST_F(ChatServer, RefusesBadTokensAndClosedAccountsWithTheirCloseCodes) {
    const auto banned = backend.addUser({QStringLiteral("ban@x.test"), {}, {}});
    const QString bannedToken = backend.issueSession(banned.id).accessToken;
    // The token was issued while the account was open, so the 4403 comes from the account's status
    // and not from an unknown token.
    backend.accounts().setStatus(banned.id, testbackend::UserStatus::banned);
    for (const auto& [token, code] : {std::pair{QStringLiteral("nonsense"), 4401}, std::pair{bannedToken, 4403}}) {
        RawClient client(socketUrl());
        client.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), token}});
        // The client never closes the socket itself, so reaching this state means the server ended
        // the connection. The close code is read only after that.
        ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(int(client.socket.closeCode()), code);
    }
}

TEST_F(ChatServer, TheHeavyAccountHasAThousandRoomsWithPhotosTwoHundredFriendsAndAHundredThousandMessageRoom) {
    const auto demo = backend.addSignInUser({QStringLiteral("heavy@x.test"), {}, QStringLiteral("Heavy")});
    backend.seedDemoChats(demo.id);
    const qint64 bigRoom = backend.seedHeavyDemo(demo.id);
    const QString token = backend.issueSession(demo.id).accessToken;

    EXPECT_EQ(get(QStringLiteral("/v1/friends"), token).value(QStringLiteral("users")).toArray().size(), 200);
    const QJsonArray rooms = get(QStringLiteral("/v1/chats"), token).value(QStringLiteral("rooms")).toArray();
    ASSERT_EQ(rooms.size(), 1000);
    int directs = 0;
    int withoutPhoto = 0;
    for (const QJsonValue& value : rooms) {
        const QJsonObject room = value.toObject();
        const bool group = room.value(QStringLiteral("kind")) == QStringLiteral("GROUP");
        directs += group ? 0 : 1;
        // A group carries its own avatar, a direct room shows that of its peer. A missing avatar
        // ends up as an empty url and counts as a room without a photo.
        const QJsonValue photo = group ? room.value(QStringLiteral("avatar"))
                                       : room.value(QStringLiteral("peer")).toObject().value(QStringLiteral("avatar"));
        withoutPhoto += photo.toObject().value(QStringLiteral("url")).toString().isEmpty() ? 1 : 0;
    }
    EXPECT_GE(directs, 200);
    // Only the plain demo's rooms go without a photo.
    EXPECT_LE(withoutPhoto, 4);

    const QString messages = QStringLiteral("/v1/chats/%1/messages").arg(bigRoom);
    // The cursor is exclusive, so 100001 is needed to include seq 100000 as the last entry of the
    // page.
    const QJsonArray newest = get(messages + QStringLiteral("?beforeSeq=100001&limit=120"), token).value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(newest.size(), 120);
    EXPECT_EQ(newest.last().toObject().value(QStringLiteral("seq")).toInteger(), 100000);
    // Inserting under an existing key replaces the value, so one item of each kind is left, the
    // last one met on the page.
    QHash<QString, QJsonObject> mediaByKind;
    for (const QJsonValue& message : newest) {
        for (const QJsonValue& media : message.toObject().value(QStringLiteral("media")).toArray()) {
            mediaByKind.insert(media.toObject().value(QStringLiteral("kind")).toString(), media.toObject());
        }
    }
    // Asserted because the photo's url is fetched further down. A missing AUDIO or FILE makes its
    // own check fail, since value() then gives an empty object.
    ASSERT_TRUE(mediaByKind.contains(QStringLiteral("IMAGE")));
    EXPECT_FALSE(mediaByKind.value(QStringLiteral("IMAGE")).value(QStringLiteral("thumbUrl")).toString().isEmpty());
    EXPECT_FALSE(mediaByKind.value(QStringLiteral("AUDIO")).value(QStringLiteral("waveform")).toString().isEmpty());
    EXPECT_TRUE(mediaByKind.value(QStringLiteral("FILE")).value(QStringLiteral("name")).toString().endsWith(QStringLiteral(".pdf")));

    // The photo is a real picture at its stated size.
    QNetworkReply* photo = network.get(QNetworkRequest(QUrl(mediaByKind.value(QStringLiteral("IMAGE")).value(QStringLiteral("url")).toString())));
    ASSERT_TRUE(waitUntil([&] { return photo->isFinished(); }));
    photo->deleteLater();
    const QImage picture = QImage::fromData(photo->readAll());
    EXPECT_EQ(picture.size(), QSize(mediaByKind.value(QStringLiteral("IMAGE")).value(QStringLiteral("width")).toInt(),
                                    mediaByKind.value(QStringLiteral("IMAGE")).value(QStringLiteral("height")).toInt()));
    // An unreadable picture has size 0 by 0, which would equal a missing width and height, so the
    // size check alone is not enough.
    EXPECT_FALSE(picture.isNull());
}

TEST_F(ChatServer, TheDemoAccountOpensOntoHistoryAndAFriendWhoAnswersAfterTyping) {
    const auto demo = backend.addSignInUser({QStringLiteral("demo@x.test"), {}, QStringLiteral("Demo")});
    backend.seedDemoChats(demo.id);
    const QString token = backend.issueSession(demo.id).accessToken;
    const QJsonArray rooms = get(QStringLiteral("/v1/chats"), token).value(QStringLiteral("rooms")).toArray();
    ASSERT_GE(rooms.size(), 4);
    qint64 unread = 0;
    // Zero stands for "not found"; the assertion after the loop stops the test before it writes to
    // a room that does not exist.
    qint64 answering = 0;
    for (const QJsonValue& value : rooms) {
        const QJsonObject room = value.toObject();
        unread += room.value(QStringLiteral("unread")).toInteger();
        if (room.value(QStringLiteral("kind")) == QStringLiteral("GROUP")) {
            EXPECT_GE(room.value(QStringLiteral("lastSeq")).toInteger(), 200);
        } else if (room.value(QStringLiteral("peer")).toObject().value(QStringLiteral("displayName")).toString().startsWith(QStringLiteral("Saraa"))) {
            answering = room.value(QStringLiteral("id")).toInteger();
        }
    }
    EXPECT_GT(unread, 0);
    ASSERT_NE(answering, 0);

    RawClient client(socketUrl());
    client.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), token}});
    ASSERT_TRUE(waitUntil([&] { return client.types().contains(QStringLiteral("ready")); }));
    client.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("send")}, {QStringLiteral("roomId"), answering},
                            {QStringLiteral("clientId"), QStringLiteral("c-1")}, {QStringLiteral("text"), QStringLiteral("Hi!")}});
    // The first message frame is the client's own message coming back. The clock has not moved
    // yet, so the friend's answer is not due.
    ASSERT_TRUE(waitUntil([&] { return client.types().count(QStringLiteral("message")) == 1; }));
    // The clock moves in two steps so that typing is seen before the answer: one second brings the
    // typing frame, two more bring the second message.
    time->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return client.types().contains(QStringLiteral("typing")); }));
    time->advance(2s);
    ASSERT_TRUE(waitUntil([&] { return client.types().count(QStringLiteral("message")) == 2; }));
    EXPECT_NE(client.frames.last().value(QStringLiteral("senderId")).toInteger(), demo.id);
}

} // namespace
} // namespace ravolin::test
