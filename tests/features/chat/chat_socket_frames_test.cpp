/*
 * Sends oversized, malformed and unknown frames from the test backend to a connected client, then
 * checks the connection, the stored state and the log. Both tests connect and sync first and open
 * a LogCapture only afterwards, so they count lines against a settled connection. A dropped frame
 * leaves nothing in the store to wait for, so an ordinary message is posted behind the bad ones,
 * and its arrival in the store shows that they have been handled. Steps that depend on elapsed
 * time are driven by advancing the fixture's clock.
 */
#include "features/chat/chat_repository_fixture.h"
#include "support/log_capture.h"

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// Frames no server should send, over a real WebSocket from the test backend: too large,
// not JSON objects, of types nobody handles.
class ChatSocketFrames : public ChatRepositoryFixture {
protected:
    ChatSocketFrames() { socketOnRealTime = true; }

    testbackend::ChatSocketHub& hub() { return backend.chatSockets(); }
    // A "read" frame from the peer up to seq 1, padded with a key of padding characters.
    QString paddedRead(qsizetype padding) const {
        // Each x adds exactly one byte to the compact UTF-8 text, so a caller can measure
        // paddedRead(0) and reach an exact larger size by padding with the difference.
        const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("read")},
                                {QStringLiteral("roomId"), directRoom},
                                {QStringLiteral("seq"), 1},
                                {QStringLiteral("userId"), peer.id},
                                {QStringLiteral("pad"), QString(padding, QLatin1Char('x'))}};
        return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    }
    // Waits until every frame sent so far has been handled: a message sent after them
    // is stored.
    void waitForFramesBefore(const QString& text) {
        hub().postMessage(directRoom, peer.id, text);
        // The text must differ from that of the message already last in the room, or the wait
        // would end at once and prove nothing.
        ASSERT_TRUE(waitFor([&] {
            const QList<ChatMessage> messages = runTask(store->loadMessages(directRoom, 100));
            return !messages.isEmpty() && messages.last().text == text;
        }));
        settleQueue();
    }
    // Matches by substring, so a short text also counts the longer lines that begin with it, such
    // as those ending in "4 more since the last line".
    int linesWith(const LogCapture& log, const QString& text) const { return int(log.lines().filter(text).size()); }
};

TEST_F(ChatSocketFrames, AMessageAboveTheBoundClosesWith1009AndTheClientReconnects) {
    struct Case {
        qsizetype size;
        bool taken;
    };
    const qsizetype bound = ChatSocket::kMaxIncomingMessageBytes;
    // The accepted case comes first because its wait looks for a read position of 1, which would
    // already be met once such a frame had been stored.
    const Case cases[] = {{bound - 1024, true}, {bound + 1, false}, {10 * bound, false}};
    hub().postMessage(directRoom, peer.id, QStringLiteral("first"));
    connectAndSync();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Both counts are taken before the frame goes out, so a close or login from an earlier
        // case cannot satisfy this one.
        const int auths = authsSeen();
        const qsizetype closes = hub().closeCodes().size();
        LogCapture log;
        // If the unpadded frame took 90 bytes, a wanted size of 1000 would give 910 characters of
        // padding.
        const QString text = paddedRead(c.size - paddedRead(0).size());
        ASSERT_EQ(text.toUtf8().size(), c.size);
        hub().sendTextToUser(me.id, text);
        if (c.taken) {
            ASSERT_TRUE(waitFor([&] { return storedRoom(directRoom)->peerLastReadSeq == 1; }));
            EXPECT_EQ(hub().closeCodes().size(), closes);
            EXPECT_EQ(authsSeen(), auths);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return hub().closeCodes().size() > closes; }));
        EXPECT_EQ(hub().closeCodes().last(), 1009);
        // Each poll moves the clock on a second so that a delayed reconnect can fall due. The
        // login count must rise as well, since being online alone could still describe the old
        // connection.
        ASSERT_TRUE(waitFor([&] {
            time->advance(1s);
            return repository->isOnline() && authsSeen() > auths;
        }));
        EXPECT_EQ(linesWith(log, QStringLiteral("chat socket closed: message too large (1009)")), 1) << log.joined().toStdString();
        EXPECT_FALSE(log.joined().contains(QStringLiteral("xxxx")));
    }
}

TEST_F(ChatSocketFrames, DroppedFramesAreLoggedOncePerKindAMinuteWithoutTheirText) {
    connectAndSync();
    LogCapture log;
    const QString secret = QStringLiteral("SECRET-frame-text");
    const QJsonObject unknown{{QStringLiteral("type"), QStringLiteral("sparkle")}, {QStringLiteral("note"), secret}};
    // An array and a string are valid JSON but not objects, so they belong to the same kind as
    // broken text.
    for (const QString& text : {QStringLiteral("not json ") + secret, QStringLiteral("[1, 2]"), QStringLiteral("\"%1\"").arg(secret),
                                QStringLiteral("{\"broken\": ")}) {
        hub().sendTextToUser(me.id, text);
    }
    hub().sendBinaryToUser(me.id, secret.toUtf8());
    for (int i = 0; i < 3; ++i) {
        hub().sendToUser(me.id, unknown);
    }
    hub().sendToUser(me.id, QJsonObject{{QStringLiteral("note"), secret}});
    waitForFramesBefore(QStringLiteral("after the garbage"));

    EXPECT_EQ(linesWith(log, QStringLiteral("chat frame dropped: not a JSON object")), 1) << log.joined().toStdString();
    EXPECT_EQ(linesWith(log, QStringLiteral("chat frame dropped: unknown type")), 1) << log.joined().toStdString();
    EXPECT_FALSE(log.joined().contains(secret));
    EXPECT_EQ(authsSeen(), 1) << "dropped frames keep the connection";

    // A minute on, the next of a kind is written with the count of those left unwritten.
    time->advance(DroppedFrameLog::kInterval);
    // Five frames of the first kind came before, four texts and one binary: one was logged and
    // four held back. Of the unknown kind there were four, three "sparkle" and one without a type,
    // so three were held back. The frame that triggers the new line is not in its count.
    hub().sendTextToUser(me.id, QStringLiteral("still not json"));
    hub().sendToUser(me.id, unknown);
    waitForFramesBefore(QStringLiteral("a minute later"));
    EXPECT_EQ(linesWith(log, QStringLiteral("chat frame dropped: not a JSON object, 4 more since the last line")), 1)
        << log.joined().toStdString();
    EXPECT_EQ(linesWith(log, QStringLiteral("chat frame dropped: unknown type, 3 more since the last line")), 1)
        << log.joined().toStdString();
}

} // namespace
} // namespace ravolin::test
