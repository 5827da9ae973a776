/*
 * Runs the live side of the chat test server: it takes over accepted sockets, has each one
 * authenticate, then turns its JSON frames into changes in ChatRooms and events for the members'
 * sockets. A connection moves from unauthenticated to authenticated to ready, and events for a
 * user go out only through ready sockets. A sent message is checked, stored, then delivered, so
 * whatever happens to the delivery, the room already holds it. The counters in m_faults disturb
 * handshakes, sends and deliveries on purpose and are used up as they apply. Presence follows from
 * the connection list, so the order of changing that list and asking isOnline matters throughout.
 */
#include "chat/chat_socket_hub.h"

#include "core/async/microtask.h"
#include "users/account_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QWebSocket>

namespace ravolin::testbackend {

namespace {

// Longest text a message may carry, in code points.
constexpr qsizetype kMaxTextLength = 4000;
// Most attachments of a message.
constexpr qsizetype kMaxAttachments = 10;
// Close codes of a refused handshake.
constexpr int kTokenRefused = 4401;
// Used for a token that does lead to a caller, but one whose status is anything other than active.
constexpr int kAccountClosed = 4403;

QString typeOf(const QJsonObject& frame) {
    return frame.value(QStringLiteral("type")).toString();
}

// Accepts JSON numbers only: a missing key or a string such as "7" gives none, and a fraction is
// cut off, so 7.9 becomes 7.
std::optional<qint64> idOf(const QJsonObject& frame, const QString& key) {
    const QJsonValue value = frame.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    return static_cast<qint64>(value.toDouble());
}

} // namespace

// One socket and how far its handshake has come: userId is set once the token is accepted, ready
// only after that. The hub keeps each Connection behind a unique_ptr, so its address stays the
// same while the list grows or shrinks, and callbacks may capture the raw pointer.
struct ChatSocketHub::Connection {
    std::unique_ptr<QWebSocket> socket;
    std::optional<qint64> userId;
    bool ready = false;
    std::unique_ptr<Timer> readyTimer;
};

ChatSocketHub::ChatSocketHub(ChatRooms& rooms, AccountStore& accounts, TimerFactory& timers, Clock& clock)
    : m_rooms(rooms), m_accounts(accounts), m_timers(timers), m_clock(clock) {}

// The signals are cut before abort(), which can emit disconnected at once. Otherwise onClosed
// would run and erase from m_connections while this loop walks it.
ChatSocketHub::~ChatSocketHub() {
    for (auto& connection : m_connections) {
        connection->socket->disconnect(this);
        connection->socket->abort();
    }
}

void ChatSocketHub::accept(std::unique_ptr<QWebSocket> socket) {
    m_connections.push_back(std::make_unique<Connection>());
    Connection* connection = m_connections.back().get();
    connection->socket = std::move(socket);
    connect(connection->socket.get(), &QWebSocket::textMessageReceived, this,
            [this, connection](const QString& text) { onText(connection, text); });
    connect(connection->socket.get(), &QWebSocket::disconnected, this, [this, connection] { onClosed(connection); });
}

// A connection that has authenticated but is not ready yet does not count. An empty userId never
// equals an id, so unauthenticated sockets cannot match either.
bool ChatSocketHub::isOnline(qint64 userId) const {
    return std::any_of(m_connections.begin(), m_connections.end(),
                       [userId](const auto& connection) { return connection->ready && connection->userId == userId; });
}

int ChatSocketHub::readySockets() const {
    return static_cast<int>(
        std::count_if(m_connections.begin(), m_connections.end(), [](const auto& connection) { return connection->ready; }));
}

// Routes a frame by the state of its connection. Before authentication only "auth" is heard;
// between authentication and ready everything is dropped without an answer. Once userId is set, a
// second "auth" matches no branch and changes nothing. Text that is not a JSON object is ignored.
void ChatSocketHub::onText(Connection* connection, const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        return;
    }
    const QJsonObject frame = document.object();
    const QString type = typeOf(frame);
    if (!connection->userId) {
        if (type == QStringLiteral("auth")) {
            authenticate(connection, frame);
        }
        return;
    }
    if (!connection->ready) {
        return;
    }
    if (type == QStringLiteral("send")) {
        onSend(connection, frame);
    } else if (type == QStringLiteral("read")) {
        onRead(connection, frame);
    } else if (type == QStringLiteral("typing")) {
        onTyping(connection, frame);
    } else if (type.startsWith(QStringLiteral("call.")) && m_callFrameHandler) {
        // The handler's answer goes back on the asking socket alone, not to the user's other
        // devices.
        if (const auto answer = m_callFrameHandler(*connection->userId, frame)) {
            send(connection, *answer);
        }
    }
}

void ChatSocketHub::authenticate(Connection* connection, const QJsonObject& frame) {
    const QString token = frame.value(QStringLiteral("token")).toString();
    // Noted before the check, so refused tokens are in the list too.
    m_presentedTokens << token;
    const std::optional<Caller> caller = m_accounts.callerFor(token);
    if (!caller) {
        connection->socket->close(QWebSocketProtocol::CloseCode(kTokenRefused));
        return;
    }
    if (caller->status != UserStatus::active) {
        connection->socket->close(QWebSocketProtocol::CloseCode(kAccountClosed));
        return;
    }
    connection->userId = caller->userId;
    // The exchange empties the list, so only the first connection to get this far receives these
    // frames. They go through send() because sendToUser would pass over a socket that is not
    // ready.
    for (const QJsonObject& early : std::exchange(m_faults.framesBeforeReady, {})) {
        send(connection, early);
    }
    // Counts accepted tokens still to be disturbed: with 2, the next two are refused or held back
    // and the third becomes ready at once.
    if (m_faults.handshakes <= 0) {
        becomeReady(connection);
        return;
    }
    --m_faults.handshakes;
    if (m_faults.refuseWith) {
        connection->socket->close(QWebSocketProtocol::CloseCode(*m_faults.refuseWith));
        return;
    }
    // The connection owns the timer, and becomeReady runs one turn after it fires. The connection
    // or the whole hub may be gone by then, which is why the microtask checks both.
    connection->readyTimer = m_timers.start(m_faults.readyDelay, [this, connection] {
        // On a later turn: the timer must not end inside its own callback.
        postMicrotask([this, connection, alive = QPointer<QObject>(this)] {
            // The hub is tested first, since m_connections belongs to it. The captured pointer is
            // only compared with the live entries, and is not followed until a match shows it
            // still exists.
            if (alive && std::any_of(m_connections.begin(), m_connections.end(),
                                     [connection](const auto& entry) { return entry.get() == connection; })) {
                becomeReady(connection);
            }
        });
    });
}

// Ends the handshake, either straight from authenticate or after the delay.
void ChatSocketHub::becomeReady(Connection* connection) {
    if (connection->socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    // Must be read before ready is set, or this connection would count itself and no arrival would
    // ever be announced. A user's second device finds wasOnline true and stays quiet.
    const bool wasOnline = isOnline(*connection->userId);
    connection->ready = true;
    send(connection, QJsonObject{{QStringLiteral("type"), QStringLiteral("ready")}});
    if (!wasOnline) {
        announcePresence(*connection->userId, true);
    }
}

void ChatSocketHub::onSend(Connection* connection, const QJsonObject& frame) {
    // Recorded ahead of every check, so lost, refused and repeated sends appear here as well.
    m_sends << ReceivedSend{frame, m_clock.now()};
    // A lost send is neither stored nor answered, so the client can only notice the silence.
    if (m_faults.loseSends > 0) {
        --m_faults.loseSends;
        return;
    }
    const QJsonValue clientId = frame.value(QStringLiteral("clientId"));
    const std::optional<qint64> roomId = idOf(frame, QStringLiteral("roomId"));
    // Checked first because the client matches later answers to its message by this id.
    if (!clientId.isString() || clientId.toString().isEmpty()) {
        sendError(connection, QStringLiteral("INVALID_FRAME"), clientId);
        return;
    }
    if (!roomId || !m_rooms.exists(*roomId)) {
        sendError(connection, QStringLiteral("CHAT_NOT_FOUND"), clientId);
        return;
    }
    if (!m_rooms.isMember(*roomId, *connection->userId)) {
        sendError(connection, QStringLiteral("NOT_A_MEMBER"), clientId);
        return;
    }
    if (m_rooms.isBlockedRoom(*roomId)) {
        sendError(connection, QStringLiteral("BLOCKED"), clientId);
        return;
    }
    // A repeated send (its answer was lost) gets the message already stored, once more.
    if (const auto earlier = m_rooms.messageByClientId(*roomId, *connection->userId, clientId.toString())) {
        // Reaches the sender's ready sockets only; the other members are not told again. Returning
        // here, ahead of the refusal fault and readSend, means a repeat is neither refused nor
        // stored twice.
        sendToUser(*connection->userId, earlier->toEvent());
        return;
    }
    // Used up only by new sends that passed the room, membership and block checks.
    if (m_faults.refuseSends > 0) {
        --m_faults.refuseSends;
        sendError(connection, m_faults.refuseCode, clientId);
        return;
    }
    const auto read = readSend(*roomId, *connection->userId, frame);
    if (const QString* refusal = std::get_if<QString>(&read)) {
        sendError(connection, *refusal, clientId);
        return;
    }
    const StoredChatMessage message = m_rooms.addMessage(std::get<NewChatMessage>(read));
    // The message is stored by now, so these faults affect only when and to whom its event goes.
    if (m_faults.delayAcks > 0) {
        --m_faults.delayAcks;
        acknowledgeLater(message);
    } else {
        deliverMessage(message);
    }
    // Hears of each newly stored client message, even when its delivery was skipped, held back or
    // delayed, but not of repeats or refusals.
    if (m_sentListener) {
        m_sentListener(message);
    }
}

// Builds the message to store, or answers the error code of the first check that fails, in the
// order media, text, reply, mentions. It stores nothing, so a refusal leaves the room unchanged.
std::variant<NewChatMessage, QString> ChatSocketHub::readSend(qint64 roomId, qint64 senderId, const QJsonObject& frame) {
    NewChatMessage message;
    message.roomId = roomId;
    message.senderId = senderId;
    message.clientId = frame.value(QStringLiteral("clientId")).toString();
    const QJsonValue media = frame.value(QStringLiteral("media"));
    if (!media.isUndefined() && !media.isNull()) {
        if (!media.isArray() || media.toArray().size() > kMaxAttachments) {
            return QStringLiteral("INVALID_MEDIA");
        }
        for (const QJsonValue& entry : media.toArray()) {
            const QJsonValue id = entry.toObject().value(QStringLiteral("id"));
            const QJsonValue thumbId = entry.toObject().value(QStringLiteral("thumbId"));
            // With no media check installed, every attachment is refused. The sender's id is
            // passed along so the check can depend on who is attaching.
            const auto attachable = [&](const QJsonValue& value) {
                return value.isString() && m_mediaCheck && m_mediaCheck(value.toString(), senderId);
            };
            // A thumbnail may be left out, but an explicit null is not a string and so refuses the
            // whole message.
            if (!attachable(id) || (!thumbId.isUndefined() && !attachable(thumbId))) {
                return QStringLiteral("INVALID_MEDIA");
            }
            QJsonObject ref{{QStringLiteral("id"), id}};
            if (thumbId.isString()) {
                ref.insert(QStringLiteral("thumbId"), thumbId);
            }
            message.mediaRefs.append(ref);
        }
    }
    const QJsonValue text = frame.value(QStringLiteral("text"));
    // The length is counted in code points, not UTF-16 units: an emoji stored as two units counts
    // once. Trimming serves only to detect blank text; the text is kept as it was sent.
    if (text.isString() && !text.toString().trimmed().isEmpty() && QStringView(text.toString()).toUcs4().size() <= kMaxTextLength) {
        message.text = text.toString();
    } else if (message.mediaRefs.isEmpty() || !(text.isUndefined() || text.isNull())) {
        // Text may be absent or null only beside at least one attachment. An empty string is
        // refused even with attachments, because it is present but blank.
        return QStringLiteral("INVALID_TEXT");
    }
    const QJsonValue replyToId = frame.value(QStringLiteral("replyToId"));
    // Only an absent key means no reply; null is refused. The answered message is looked up in
    // this same room.
    if (!replyToId.isUndefined()) {
        if (!replyToId.isString() || !m_rooms.messageById(roomId, replyToId.toString())) {
            return QStringLiteral("INVALID_REPLY");
        }
        message.replyToId = replyToId.toString();
    }
    // A missing value, or one that is not an array, reads as no mentions. One person who is not a
    // current member refuses the whole message, and a person named twice is kept twice.
    for (const QJsonValue& mention : frame.value(QStringLiteral("mentions")).toArray()) {
        if (!mention.isDouble() || !m_rooms.isMember(roomId, static_cast<qint64>(mention.toDouble()))) {
            return QStringLiteral("INVALID_MENTIONS");
        }
        message.mentions << static_cast<qint64>(mention.toDouble());
    }
    return message;
}

// Tells the other members at once and the sender only after ackDelay. It does not pass through
// deliverMessage, so the skip and reorder faults are left untouched.
void ChatSocketHub::acknowledgeLater(const StoredChatMessage& message) {
    sendToRoom(message.roomId, message.toEvent(), message.senderId);
    // The slot is made before the timer starts, because the callback needs its iterator to erase
    // it later. That iterator has to stay valid while other delayed acks come and go.
    m_delayedAcks.push_back(nullptr);
    const auto entry = std::prev(m_delayedAcks.end());
    const QJsonObject event = message.toEvent();
    const qint64 senderId = message.senderId;
    *entry = m_timers.start(m_faults.ackDelay, [this, entry, event, senderId, alive = QPointer<QObject>(this)] {
        // On a later turn: the timer must not end inside its own callback.
        postMicrotask([this, entry, event, senderId, alive] {
            if (alive) {
                sendToUser(senderId, event);
                // Erasing the slot destroys the timer, so it comes last and outside the timer's
                // own callback.
                m_delayedAcks.erase(entry);
            }
        });
    });
}

void ChatSocketHub::onRead(Connection* connection, const QJsonObject& frame) {
    m_reads << frame;
    const std::optional<qint64> roomId = idOf(frame, QStringLiteral("roomId"));
    const std::optional<qint64> seq = idOf(frame, QStringLiteral("seq"));
    if (!roomId || !seq || !m_rooms.isMember(*roomId, *connection->userId)) {
        return;
    }
    // The event carries the pointer that raiseRead answers, not the seq the client asked for, so
    // members see the stored position.
    QJsonObject event{{QStringLiteral("type"), QStringLiteral("read")},
                      {QStringLiteral("roomId"), *roomId},
                      {QStringLiteral("seq"), m_rooms.raiseRead(*roomId, *connection->userId, *seq)},
                      {QStringLiteral("userId"), *connection->userId}};
    // Asked after raiseRead has run, so the group's value already takes this read into account.
    if (m_rooms.isGroup(*roomId)) {
        event.insert(QStringLiteral("allReadSeq"), m_rooms.allReadSeq(*roomId));
    }
    // No one is left out, so the reader's other devices learn of the new position too.
    sendToRoom(*roomId, event);
}

void ChatSocketHub::onTyping(Connection* connection, const QJsonObject& frame) {
    const std::optional<qint64> roomId = idOf(frame, QStringLiteral("roomId"));
    if (roomId && m_rooms.isMember(*roomId, *connection->userId)) {
        sendTyping(*roomId, *connection->userId);
    }
}

void ChatSocketHub::onClosed(Connection* connection) {
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [connection](const auto& entry) { return entry.get() == connection; });
    if (it == m_connections.end()) {
        return;
    }
    // Taken off the list before isOnline is asked, so the closing connection does not count
    // itself. "Offline" is thus announced only when the user's last ready socket goes.
    std::unique_ptr<Connection> closed = std::move(*it);
    m_connections.erase(it);
    m_closeCodes << int(closed->socket->closeCode());
    if (closed->ready && !isOnline(*closed->userId)) {
        announcePresence(*closed->userId, false);
    }
    // The socket is inside its own signal here.
    closed->socket.release()->deleteLater();
}

// Writes as the given user without the checks and faults of onSend, and without calling the sent
// listener. The client id uses the seq the message is about to get: in room 3 with last seq 7 it
// is "server-3-8".
StoredChatMessage ChatSocketHub::postMessage(qint64 roomId, qint64 senderId, const QString& text) {
    const StoredChatMessage message =
        m_rooms.addMessage(roomId, senderId, text, QStringLiteral("server-%1-%2").arg(roomId).arg(m_rooms.lastSeq(roomId) + 1));
    deliverMessage(message);
    return message;
}

StoredChatMessage ChatSocketHub::postSystemLine(qint64 roomId, qint64 actorId, const QString& type, const QList<qint64>& targets,
                                                const QList<qint64>& alsoTell) {
    QJsonArray targetIds;
    for (const qint64 target : targets) {
        targetIds.append(target);
    }
    return postSystemMessage(
        roomId, actorId,
        QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("actor"), actorId}, {QStringLiteral("targets"), targetIds}},
        alsoTell);
}

// Stores the line and delivers it to the current members, then to those in alsoTell who are not
// members, such as someone just removed. With members 1 and 2 and alsoTell 2, 5, 5, user 5 gets it
// once and user 2 gets no extra copy.
StoredChatMessage ChatSocketHub::postSystemMessage(qint64 roomId, qint64 actorId, const QJsonObject& system,
                                                   const QList<qint64>& alsoTell) {
    NewChatMessage line;
    line.roomId = roomId;
    line.senderId = actorId;
    line.clientId = QStringLiteral("server-%1-%2").arg(roomId).arg(m_rooms.lastSeq(roomId) + 1);
    line.system = system;
    const StoredChatMessage message = m_rooms.addMessage(line);
    deliverMessage(message);
    const QList<qint64> members = m_rooms.memberIds(roomId);
    QSet<qint64> told;
    for (const qint64 userId : alsoTell) {
        if (!members.contains(userId) && !told.contains(userId)) {
            told.insert(userId);
            sendToUser(userId, message.toEvent());
        }
    }
    return message;
}

// The event goes out only when the room had the message; otherwise members hear nothing and the
// answer is false.
bool ChatSocketHub::deleteMessage(qint64 roomId, const QString& messageId) {
    if (!m_rooms.deleteMessage(roomId, messageId)) {
        return false;
    }
    sendToRoom(roomId, QJsonObject{{QStringLiteral("type"), QStringLiteral("deleted")},
                                   {QStringLiteral("roomId"), roomId},
                                   {QStringLiteral("messageId"), messageId}});
    return true;
}

void ChatSocketHub::sendTyping(qint64 roomId, qint64 userId) {
    sendToRoom(roomId,
               QJsonObject{{QStringLiteral("type"), QStringLiteral("typing")}, {QStringLiteral("roomId"), roomId},
                           {QStringLiteral("userId"), userId}},
               userId);
}

// Sends a stored message to its room, sender included, since that event is also the sender's
// acknowledgement. A skipped message reaches nobody live and can still be read from the room.
void ChatSocketHub::deliverMessage(const StoredChatMessage& message) {
    if (m_faults.skipMessages > 0) {
        --m_faults.skipMessages;
        return;
    }
    const QJsonObject event = message.toEvent();
    // Holds this event until another message is delivered: if seq 4 is held, members receive 5 and
    // then 4. Until then it stays in m_heldBack.
    if (m_faults.reorderNext) {
        m_faults.reorderNext = false;
        m_heldBack = event;
        return;
    }
    sendToRoom(message.roomId, event);
    if (const std::optional<QJsonObject> held = std::exchange(m_heldBack, std::nullopt)) {
        // The room comes from the held event itself, as the message that released it may belong to
        // another room.
        sendToRoom(held->value(QStringLiteral("roomId")).toInteger(), *held);
    }
}

// Without an exception the optional is empty and equals no id, so every current member is sent the
// frame.
void ChatSocketHub::sendToRoom(qint64 roomId, const QJsonObject& frame, std::optional<qint64> exceptUserId) {
    for (const qint64 userId : m_rooms.memberIds(roomId)) {
        if (userId != exceptUserId) {
            sendToUser(userId, frame);
        }
    }
}

void ChatSocketHub::sendToUser(qint64 userId, const QJsonObject& frame) {
    sendTextToUser(userId, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Reaches each ready device of the user; with none connected the frame is dropped, not queued.
void ChatSocketHub::sendTextToUser(qint64 userId, const QString& text) {
    for (QWebSocket* socket : readySocketsOf(userId)) {
        socket->sendTextMessage(text);
    }
}

void ChatSocketHub::sendBinaryToUser(qint64 userId, const QByteArray& bytes) {
    for (QWebSocket* socket : readySocketsOf(userId)) {
        socket->sendBinaryMessage(bytes);
    }
}

QList<QWebSocket*> ChatSocketHub::readySocketsOf(qint64 userId) const {
    QList<QWebSocket*> sockets;
    for (const auto& connection : m_connections) {
        if (connection->ready && connection->userId == userId) {
            sockets << connection->socket.get();
        }
    }
    return sockets;
}

// Answers only the socket that sent the bad frame, and repeats the client id only if it was a
// string.
void ChatSocketHub::sendError(Connection* connection, const QString& code, const QJsonValue& clientId) {
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("code"), code}};
    if (clientId.isString()) {
        frame.insert(QStringLiteral("clientId"), clientId);
    }
    send(connection, frame);
}

// Only people who share a direct room with the user are told, not fellow group members.
void ChatSocketHub::announcePresence(qint64 userId, bool online) {
    const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("presence")},
                            {QStringLiteral("userId"), userId},
                            {QStringLiteral("online"), online}};
    for (const qint64 peer : m_rooms.directPeersOf(userId)) {
        sendToUser(peer, frame);
    }
}

// Does not look at ready, which lets it carry the early frames and error answers to one exact
// socket.
void ChatSocketHub::send(Connection* connection, const QJsonObject& frame) {
    connection->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

QList<QPointer<QWebSocket>> ChatSocketHub::openSockets() const {
    // A snapshot: a socket may end inside abort() or close(), which changes the list.
    QList<QPointer<QWebSocket>> sockets;
    for (const auto& connection : m_connections) {
        sockets << QPointer<QWebSocket>(connection->socket.get());
    }
    return sockets;
}

void ChatSocketHub::dropAll() {
    for (const QPointer<QWebSocket>& socket : openSockets()) {
        if (socket) {
            socket->abort();
        }
    }
}

// Matches connections that are authenticated but not ready as well. The sockets are gathered first
// because abort() can lead to onClosed, which erases from m_connections.
void ChatSocketHub::dropUser(qint64 userId) {
    QList<QPointer<QWebSocket>> sockets;
    for (const auto& connection : m_connections) {
        if (connection->userId == userId) {
            sockets << QPointer<QWebSocket>(connection->socket.get());
        }
    }
    for (const QPointer<QWebSocket>& socket : sockets) {
        if (socket) {
            socket->abort();
        }
    }
}

// Unlike dropAll, this closes with a code the client can see, and it includes sockets that have
// not authenticated.
void ChatSocketHub::closeAll(int code) {
    for (const QPointer<QWebSocket>& socket : openSockets()) {
        if (socket) {
            socket->close(QWebSocketProtocol::CloseCode(code));
        }
    }
}

} // namespace ravolin::testbackend
