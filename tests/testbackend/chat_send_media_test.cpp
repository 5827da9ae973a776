/*
 * Drives the test backend over real HTTP and WebSocket connections and checks what it promises to
 * clients: resent messages are stored once, deletions can be paged by time, and uploads and links
 * enforce their limits. The fixture seeds two users and signs in as the first; call() sends raw
 * requests and api() puts JSON on top of it. Some steps go to the backend object directly, to set
 * up data or faults. The backend's clock is a FakeTime, which stands still unless a test advances
 * it, while network waits run in real time.
 */
#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "media/media_area.h"
#include "support/fake_time.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWebSocket>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// A status of 0 means that no HTTP answer came; body is empty when the answer was no JSON object.
struct Answer {
    int status = 0;
    QJsonObject body;
};

// The backend with two users in a direct room, spoken to as any client would.
class ChatSendAndMedia : public ::testing::Test {
protected:
    ChatSendAndMedia() {
        backend.start();
        me = backend.addUser({QStringLiteral("me@x.test"), {}, QStringLiteral("Me")});
        bo = backend.addUser({QStringLiteral("bo@x.test"), {}, QStringLiteral("Bo")});
        room = backend.chatRooms().directRoom(me.id, bo.id);
        token = backend.issueSession(me.id).accessToken;
    }
    // Every request carries the session token, those to upload and link addresses too. A refusal
    // there is therefore not for want of a signed-in user.
    Answer call(const QByteArray& verb, const QUrl& url, const QByteArray& body = {}, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Applied last, so a Content-Type among the headers replaces the JSON default set above.
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
        // An ASSERT cannot be used in a function that returns a value. After a timeout the test
        // goes on with status 0, which fails the caller's own check as well.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // Deletion waits for the event loop, so the reply can still be read in the next line.
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QJsonDocument::fromJson(reply->readAll()).object()};
    }
    Answer api(const QByteArray& verb, const QString& path, const QJsonObject& body = {}) {
        // An empty object is sent as no body at all, not as {}.
        return call(verb, QUrl(backend.baseUrl().toString() + path), body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    }
    // Announces, uploads and completes a photo of size bytes; answers its media id.
    QString uploadedPhoto(qint64 size) {
        const Answer ticket = api("POST", QStringLiteral("/v1/media"),
                                  {{QStringLiteral("kind"), QStringLiteral("IMAGE")}, {QStringLiteral("mime"), QStringLiteral("image/jpeg")},
                                   {QStringLiteral("size"), size}});
        EXPECT_EQ(ticket.status, 201);
        QList<std::pair<QByteArray, QByteArray>> headers;
        // The ticket names the headers that its upload must carry, so they are passed on as they
        // came instead of being spelled out here.
        const QJsonObject handed = ticket.body.value(QStringLiteral("uploadHeaders")).toObject();
        for (auto it = handed.begin(); it != handed.end(); ++it) {
            headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
        }
        // Sends exactly the announced number of bytes; an upload of another length is refused.
        EXPECT_EQ(call("PUT", QUrl(ticket.body.value(QStringLiteral("uploadUrl")).toString()), QByteArray(size, 'j'), headers).status, 200);
        const QString id = ticket.body.value(QStringLiteral("id")).toString();
        EXPECT_EQ(api("POST", QStringLiteral("/v1/media/%1/complete").arg(id)).status, 204);
        return id;
    }

    // Declared before backend, whose initializer takes it as both clock and timer factory.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    QNetworkAccessManager network;
    testbackend::SeededUser me;
    testbackend::SeededUser bo;
    qint64 room = 0;
    QString token;
};

TEST_F(ChatSendAndMedia, AResentClientIdIsAnsweredWithTheMessageAlreadyStored) {
    QWebSocket socket;
    QList<QJsonObject> frames;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { frames << QJsonDocument::fromJson(text.toUtf8()).object(); });
    socket.open(QUrl(backend.baseUrl().toString().replace(QStringLiteral("http:"), QStringLiteral("ws:")) + QStringLiteral("/v1/ws")));
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    const auto send = [&](const QJsonObject& frame) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson())); };
    send({{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), token}});
    // The answer to auth is frame 0. Waiting for it keeps the sends below from overtaking the
    // sign-in and fixes the index of each later frame.
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 1; }));
    const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("send")},
                            {QStringLiteral("clientId"), QStringLiteral("c0ffee00-0000-4000-8000-000000000001")},
                            {QStringLiteral("roomId"), room},
                            {QStringLiteral("text"), QStringLiteral("once")}};
    send(frame);
    // The same clientId again, as from a client that missed the first answer. Both sends are
    // answered, which makes three frames with the one for auth.
    send(frame);
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 3; }));
    // Compared as whole frames, so the second answer must carry the same message down to its last
    // field.
    EXPECT_EQ(frames[1], frames[2]);
    EXPECT_EQ(backend.chatRooms().allMessages(room).size(), 1);

    // Attachments must be the sender's and complete; text may then be left out.
    const QString photo = uploadedPhoto(64);
    // Frame 3 answers this send, whose media id does not exist, and frame 4 the next one with the
    // uploaded photo. The refusal leaves the connection usable.
    send({{QStringLiteral("type"), QStringLiteral("send")}, {QStringLiteral("clientId"), QStringLiteral("c2")},
          {QStringLiteral("roomId"), room}, {QStringLiteral("media"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("nope")}}}}});
    send({{QStringLiteral("type"), QStringLiteral("send")}, {QStringLiteral("clientId"), QStringLiteral("c3")},
          {QStringLiteral("roomId"), room}, {QStringLiteral("media"), QJsonArray{QJsonObject{{QStringLiteral("id"), photo}}}}});
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 5; }));
    EXPECT_EQ(frames[3].value(QStringLiteral("code")).toString(), QStringLiteral("INVALID_MEDIA"));
    EXPECT_EQ(frames[4].value(QStringLiteral("media")).toArray()[0].toObject().value(QStringLiteral("id")).toString(), photo);
}

TEST_F(ChatSendAndMedia, DeletionPagesStartAtTheirCursorAndEveryDeletionHasItsOwnTime) {
    for (int i = 0; i < 5; ++i) {
        // Posted to an empty room, so the five messages get the sequence numbers 1 to 5 that the
        // ids below are built from.
        backend.chatSockets().postMessage(room, bo.id, QStringLiteral("m"));
    }
    QStringList times;
    for (int seq = 1; seq <= 5; ++seq) {
        // The clock does not move between these deletions, so the backend itself has to keep their
        // times apart. With equal times a cursor could not tell where a page starts.
        times << backend.chatRooms().deleteMessage(room, QStringLiteral("msg-%1-%2").arg(room).arg(seq))->deletedAt;
    }
    EXPECT_EQ(QSet<QString>(times.begin(), times.end()).size(), 5) << "at one moment, five times all the same";
    QUrlQuery query;
    // The cursor is inclusive: from the second deletion on with a limit of 2, the page holds
    // times[1] and times[2], not times[2] and times[3].
    query.addQueryItem(QStringLiteral("deletedSince"), times[1]);
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("2"));
    const QString path = QStringLiteral("/v1/chats/%1/messages?").arg(room) + query.toString(QUrl::FullyEncoded);
    const QJsonArray page = api("GET", path).body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].toObject().value(QStringLiteral("deletedAt")).toString(), times[1]);
    EXPECT_EQ(page[1].toObject().value(QStringLiteral("deletedAt")).toString(), times[2]);
}

TEST_F(ChatSendAndMedia, UploadsNeedTheirTokenAndLengthAndLinksExpire) {
    const Answer ticket = api("POST", QStringLiteral("/v1/media"),
                              {{QStringLiteral("kind"), QStringLiteral("FILE")}, {QStringLiteral("mime"), QStringLiteral("application/pdf")},
                               {QStringLiteral("size"), 10}, {QStringLiteral("name"), QStringLiteral("a.pdf")}});
    ASSERT_EQ(ticket.status, 201);
    const QUrl uploadUrl(ticket.body.value(QStringLiteral("uploadUrl")).toString());
    // Uploads go to the storage address, which listens on another port than the API.
    EXPECT_EQ(uploadUrl.port(), backend.storageBaseUrl().port());
    EXPECT_NE(uploadUrl.port(), backend.baseUrl().port());
    const QString id = ticket.body.value(QStringLiteral("id")).toString();
    EXPECT_EQ(api("POST", QStringLiteral("/v1/media/%1/complete").arg(id)).status, 409) << "nothing uploaded yet";
    const QByteArray handedToken = ticket.body.value(QStringLiteral("uploadHeaders")).toObject().value(QStringLiteral("x-upload-token")).toString().toUtf8();
    const QList<std::pair<QByteArray, QByteArray>> wrong = {{"Content-Type", "application/pdf"}, {"x-upload-token", "guess"}};
    // Right type and right length, so the guessed token is the one reason left for the 403.
    EXPECT_EQ(call("PUT", uploadUrl, QByteArray(10, 'p'), wrong).status, 403);
    const QList<std::pair<QByteArray, QByteArray>> right = {{"Content-Type", "application/pdf"}, {"x-upload-token", handedToken}};
    // 9 bytes where the ticket announced 10.
    EXPECT_EQ(call("PUT", uploadUrl, QByteArray(9, 'p'), right).status, 400) << "not the announced length";
    // Counts the uploads to fail: the next one gets 503, and the same request after it succeeds.
    // The refused attempts before have not used up the ticket either, since its token still works.
    backend.media().faults().failUploads = 1;
    EXPECT_EQ(call("PUT", uploadUrl, QByteArray(10, 'p'), right).status, 503);
    EXPECT_EQ(call("PUT", uploadUrl, QByteArray(10, 'p'), right).status, 200);
    EXPECT_EQ(api("POST", QStringLiteral("/v1/media/%1/complete").arg(id)).status, 204);
    EXPECT_EQ(api("POST", QStringLiteral("/v1/media"), {{QStringLiteral("kind"), QStringLiteral("FILE")},
                                                       {QStringLiteral("mime"), QStringLiteral("application/x-msdownload")},
                                                       {QStringLiteral("size"), 10},
                                                       {QStringLiteral("name"), QStringLiteral("run.exe")}})
                  .body.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
              QStringLiteral("FILE_NOT_ALLOWED"));

    // Set before the link is rendered, so that the link gets this lifetime.
    backend.media().setLinkLifetime(60s);
    const QJsonObject media = backend.media().render(id, std::nullopt);
    const QUrl link(media.value(QStringLiteral("url")).toString());
    EXPECT_EQ(call("GET", link).status, 200);
    // One second past the 60 of the link. Only the fake clock moves, so the test does not wait,
    // and the same link that just answered 200 is now refused.
    time->advance(61s);
    EXPECT_EQ(call("GET", link).status, 403);
}

} // namespace
} // namespace ravolin::test
