#pragma once

#include "chat/chat_rooms.h"
#include "core/async/clock.h"
#include "core/async/timer_factory.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <variant>

class QWebSocket;

namespace ravolin::testbackend {

class AccountStore;

// What the chat socket does wrong on purpose, so that clients meet reconnects, gaps and
// refusals for real.
struct ChatSocketFaults {
    // The next handshakes (count) answer "ready" only after readyDelay, or close with
    // refuseWith instead of answering.
    int handshakes = 0;
    std::chrono::milliseconds readyDelay{0};
    std::optional<int> refuseWith;
    // Sent as they are on the next socket that authenticates, before its "ready".
    QList<QJsonObject> framesBeforeReady;
    // The next message events (count) to any user are not delivered: the client sees a gap.
    int skipMessages = 0;
    // The next message event is held back and delivered after the one that follows it.
    bool reorderNext = false;
    // The next send frames (count) are lost: neither stored nor answered.
    int loseSends = 0;
    // The next sends (count) are refused with refuseCode, and nothing is stored.
    int refuseSends = 0;
    QString refuseCode = QStringLiteral("SEND_FAILED");
    // The next sends (count) are stored and delivered to the room at once, but their
    // sender hears of them only after ackDelay.
    int delayAcks = 0;
    std::chrono::milliseconds ackDelay{0};
};

// The chat socket at /v1/ws: the "auth" and "ready" handshake, the client frames "send",
// "read" and "typing", and the server events "message", "read", "typing", "presence",
// "deleted" and "error" to every open socket of the users they concern. A send to a direct
// room where one of the two blocked the other is refused with "BLOCKED".
class ChatSocketHub : public QObject {
    Q_OBJECT
public:
    // Told of each message a client sent, after it was stored and delivered.
    using SentListener = std::function<void(const StoredChatMessage& message)>;
    // Whether the user may attach the media (theirs, and uploaded).
    using MediaCheck = std::function<bool(const QString& mediaId, qint64 userId)>;

    ChatSocketHub(ChatRooms& rooms, AccountStore& accounts, TimerFactory& timers, Clock& clock);
    ~ChatSocketHub() override;

    // Takes a socket the HTTP server has upgraded.
    void accept(std::unique_ptr<QWebSocket> socket);

    bool isOnline(qint64 userId) const;
    // Sockets past their handshake.
    int readySockets() const;
    // Every "auth" frame received so far, oldest first: the tokens clients presented.
    const QStringList& presentedTokens() const { return m_presentedTokens; }
    // Every "send" frame received, oldest first, with the time it came.
    struct ReceivedSend {
        QJsonObject frame;
        QDateTime at;
    };
    const QList<ReceivedSend>& sends() const { return m_sends; }
    // Every "read" frame received, oldest first, as it came.
    const QList<QJsonObject>& reads() const { return m_reads; }
    // The close code of every chat socket that has ended, oldest first (1006: cut off).
    const QList<int>& closeCodes() const { return m_closeCodes; }
    void setSentListener(SentListener listener) { m_sentListener = std::move(listener); }
    void setMediaCheck(MediaCheck check) { m_mediaCheck = std::move(check); }
    // Takes the frames of types that begin with "call." from ready sockets; a frame it
    // answers goes back to the sender.
    using CallFrameHandler = std::function<std::optional<QJsonObject>(qint64 userId, const QJsonObject& frame)>;
    void setCallFrameHandler(CallFrameHandler handler) { m_callFrameHandler = std::move(handler); }

    // Stores a message as if its sender had sent it, and delivers it.
    StoredChatMessage postMessage(qint64 roomId, qint64 senderId, const QString& text);
    // Stores the system line of a group change (type "created", "added", "removed", "left",
    // "renamed", "photo", "admin" or "unadmin", by actor, about targets) and delivers it to
    // the members and to alsoTell: people who have just left the group hear of it too, so
    // that their room follows.
    StoredChatMessage postSystemLine(qint64 roomId, qint64 actorId, const QString& type, const QList<qint64>& targets,
                                     const QList<qint64>& alsoTell = {});
    // Stores a system message of actor with the event system as it is (a call's, say),
    // and delivers it to the members and to alsoTell.
    StoredChatMessage postSystemMessage(qint64 roomId, qint64 actorId, const QJsonObject& system,
                                        const QList<qint64>& alsoTell = {});
    // Deletes a message for everyone and tells the room.
    bool deleteMessage(qint64 roomId, const QString& messageId);
    // Sends frame as it is to every ready socket of the user.
    void sendToUser(qint64 userId, const QJsonObject& frame);
    // Sends a text message as it is (JSON or not, of any size) to every ready socket of
    // the user, and binary ones: the frames no server should send.
    void sendTextToUser(qint64 userId, const QString& text);
    void sendBinaryToUser(qint64 userId, const QByteArray& bytes);
    // Tells the room's other members that the user types.
    void sendTyping(qint64 roomId, qint64 userId);

    ChatSocketFaults& faults() { return m_faults; }
    // Cuts every chat socket without a close frame.
    void dropAll();
    // Cuts the chat sockets of one user without a close frame (one side of a call).
    void dropUser(qint64 userId);
    // Closes every chat socket with code.
    void closeAll(int code);

private:
    struct Connection;

    void onText(Connection* connection, const QString& text);
    void authenticate(Connection* connection, const QJsonObject& frame);
    void becomeReady(Connection* connection);
    void onSend(Connection* connection, const QJsonObject& frame);
    // The message a "send" frame asks for, or the code it is refused with.
    std::variant<NewChatMessage, QString> readSend(qint64 roomId, qint64 senderId, const QJsonObject& frame);
    void acknowledgeLater(const StoredChatMessage& message);
    void onRead(Connection* connection, const QJsonObject& frame);
    void onTyping(Connection* connection, const QJsonObject& frame);
    void onClosed(Connection* connection);
    void deliverMessage(const StoredChatMessage& message);
    void sendToRoom(qint64 roomId, const QJsonObject& frame, std::optional<qint64> exceptUserId = std::nullopt);
    void sendError(Connection* connection, const QString& code, const QJsonValue& clientId);
    void announcePresence(qint64 userId, bool online);
    static void send(Connection* connection, const QJsonObject& frame);
    QList<QPointer<QWebSocket>> openSockets() const;
    QList<QWebSocket*> readySocketsOf(qint64 userId) const;

    ChatRooms& m_rooms;
    AccountStore& m_accounts;
    TimerFactory& m_timers;
    Clock& m_clock;
    std::list<std::unique_ptr<Connection>> m_connections;
    QList<ReceivedSend> m_sends;
    QList<QJsonObject> m_reads;
    ChatSocketFaults m_faults;
    std::optional<QJsonObject> m_heldBack;
    QStringList m_presentedTokens;
    QList<int> m_closeCodes;
    SentListener m_sentListener;
    MediaCheck m_mediaCheck;
    // Acknowledgements held back by the delayAcks fault.
    std::list<std::unique_ptr<Timer>> m_delayedAcks;
    CallFrameHandler m_callFrameHandler;
};

} // namespace ravolin::testbackend
