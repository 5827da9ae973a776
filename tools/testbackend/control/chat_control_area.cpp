/*
 * Turns JSON control requests into calls on the chat rooms and the socket hub, so that a script
 * can act as the other side of a chat. Rooms are created and messages are listed through
 * ChatRooms, while posting, deleting, typing, raw frames and faults go through ChatSocketHub.
 * Input is checked before either of them is changed, and a refusal leaves the handler as a thrown
 * BackendFailure. The route handlers capture this, so the area has to live as long as the router
 * can call them.
 */
#include "control/chat_control_area.h"

#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "core/async/microtask.h"

#include <QJsonArray>

namespace ravolin::testbackend {

namespace {

// A missing key reads as undefined, which is not a double, so an absent value, null and the text
// "5" all end in 400. The cast cuts a fraction off (7.9 becomes 7), and whole numbers stay exact
// up to 2^53 because they pass through a double.
qint64 requiredNumber(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isDouble()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), key + QStringLiteral(" must be a number"));
    }
    return static_cast<qint64>(value.toDouble());
}

// Only the type is checked: an empty text passes and reaches the caller as it is.
QString requiredText(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isString()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), key + QStringLiteral(" must be a string"));
    }
    return value.toString();
}

// A roomId of the wrong form gives 400 before the rooms are asked, and a well-formed but unknown
// one gives 404. Handlers pass the id on only through here, so the hub is not called for a room
// that does not exist.
qint64 existingRoom(ChatRooms& rooms, const QJsonObject& body) {
    const qint64 roomId = requiredNumber(body, QStringLiteral("roomId"));
    if (!rooms.exists(roomId)) {
        throw BackendFailure(404, QStringLiteral("CHAT_NOT_FOUND"), QStringLiteral("No such chat"));
    }
    return roomId;
}

} // namespace

ChatControlArea::ChatControlArea(ChatRooms& rooms, ChatSocketHub& sockets) : m_rooms(rooms), m_sockets(sockets) {}

void ChatControlArea::addRoutes(Router& router) {
    const QString post = QStringLiteral("POST");
    router.add(post, QStringLiteral("/_control/chat/rooms"), [this](const auto& request) { return addRoom(request); });
    // The id comes from the path, where toLongLong reads text that is no number as 0. This route
    // does not go through existingRoom, so the answer for an unknown room is whatever list
    // allMessages gives for it.
    router.add(QStringLiteral("GET"), QStringLiteral("/_control/chat/rooms/:id/messages"), [this](const BackendRequest& request) {
        QJsonArray messages;
        for (const StoredChatMessage& message : m_rooms.allMessages(request.params.value(QStringLiteral("id")).toLongLong())) {
            messages.append(message.toJson());
        }
        return BackendResponse::json(QJsonObject{{QStringLiteral("messages"), messages}});
    });
    router.add(post, QStringLiteral("/_control/chat/messages"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        // Resolved in a statement of its own, so an unknown room is reported as 404 even when
        // senderId or text is wrong too.
        const qint64 roomId = existingRoom(m_rooms, body);
        const StoredChatMessage message =
            m_sockets.postMessage(roomId, requiredNumber(body, QStringLiteral("senderId")), requiredText(body, QStringLiteral("text")));
        // Answers the event form of the message, not the toJson form that the listing above uses.
        return BackendResponse::json(message.toEvent(), 201);
    });
    router.add(post, QStringLiteral("/_control/chat/messages/delete"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        // There are two kinds of 404 here: CHAT_NOT_FOUND is thrown by existingRoom,
        // MESSAGE_NOT_FOUND when the hub answers false for a room that does exist.
        if (!m_sockets.deleteMessage(existingRoom(m_rooms, body), requiredText(body, QStringLiteral("messageId")))) {
            throw BackendFailure(404, QStringLiteral("MESSAGE_NOT_FOUND"), QStringLiteral("No such message"));
        }
        return BackendResponse::noContent();
    });
    router.add(post, QStringLiteral("/_control/chat/typing"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        m_sockets.sendTyping(existingRoom(m_rooms, body), requiredNumber(body, QStringLiteral("userId")));
        return BackendResponse::noContent();
    });
    router.add(post, QStringLiteral("/_control/chat/frames"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        const QJsonValue frame = body.value(QStringLiteral("frame"));
        // Only the outer shape is checked, so a script can send frames with contents that the hub
        // itself would not produce. A list, a text or a missing frame gives 400.
        if (!frame.isObject()) {
            throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("frame must be an object"));
        }
        m_sockets.sendToUser(requiredNumber(body, QStringLiteral("userId")), frame.toObject());
        return BackendResponse::noContent();
    });
    router.add(post, QStringLiteral("/_control/chat/faults"), [this](const auto& request) { return setFaults(request); });
    router.add(post, QStringLiteral("/_control/chat/sockets/drop"), [this](const auto&) {
        // After this answer is written: the answer's own connection is not a chat socket,
        // but the order keeps the effect after the answer for the caller.
        postMicrotask([this] { m_sockets.dropAll(); });
        return BackendResponse::noContent();
    });
    router.add(post, QStringLiteral("/_control/chat/sockets/close"), [this](const BackendRequest& request) {
        // Read before the microtask is posted, so that a missing code is still answered with 400.
        // The closure holds a copy of the number and does not need the request, which may be gone
        // when it runs.
        const int code = static_cast<int>(requiredNumber(request.jsonBody(), QStringLiteral("code")));
        postMicrotask([this, code] { m_sockets.closeAll(code); });
        return BackendResponse::noContent();
    });
}

// A kind other than exactly "GROUP", a missing one included, means a direct room. The first member
// is handed to createGroup apart from the others: GROUP with [5, 7, 9] calls it with 5 and [7, 9],
// while the same list without GROUP is refused with 400.
BackendResponse ChatControlArea::addRoom(const BackendRequest& request) {
    const QJsonObject body = request.jsonBody();
    QList<qint64> members;
    // A memberIds that is missing or no list reads as an empty list and fails the size check
    // below. An entry that is no number is read as 0.
    for (const QJsonValue& member : body.value(QStringLiteral("memberIds")).toArray()) {
        members << static_cast<qint64>(member.toDouble());
    }
    const bool group = body.value(QStringLiteral("kind")).toString() == QStringLiteral("GROUP");
    // Has to stay ahead of the creation: front(), members[0] and members[1] rely on at least two
    // entries.
    if (members.size() < 2 || (!group && members.size() != 2)) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("a direct room has two members, a group at least two"));
    }
    const qint64 roomId = group ? m_rooms.createGroup(body.value(QStringLiteral("name")).toString(), members.front(), members.mid(1))
                                : m_rooms.directRoom(members[0], members[1]);
    return BackendResponse::json(QJsonObject{{QStringLiteral("id"), roomId}}, 201);
}

// Writes straight into the hub's own faults object. Most keys keep their present value when the
// body leaves them out, but readyDelayMs and refuseWith fall back to none: {"loseSends": 2} leaves
// skipMessages alone, yet sets the ready delay to 0 and ends a refusal set earlier.
BackendResponse ChatControlArea::setFaults(const BackendRequest& request) {
    const QJsonObject body = request.jsonBody();
    ChatSocketFaults& faults = m_sockets.faults();
    // The present value is the default of toInt, so it also stays when the body holds a text or a
    // fraction such as 2.5.
    faults.handshakes = body.value(QStringLiteral("handshakes")).toInt(faults.handshakes);
    faults.readyDelay = std::chrono::milliseconds(body.value(QStringLiteral("readyDelayMs")).toInteger(0));
    // Tested with contains because the absence of the key has a meaning of its own, no refusal,
    // which a default number could not express.
    faults.refuseWith = body.contains(QStringLiteral("refuseWith"))
                            ? std::optional<int>(body.value(QStringLiteral("refuseWith")).toInt())
                            : std::nullopt;
    faults.skipMessages = body.value(QStringLiteral("skipMessages")).toInt(faults.skipMessages);
    faults.reorderNext = body.value(QStringLiteral("reorderNext")).toBool(faults.reorderNext);
    faults.loseSends = body.value(QStringLiteral("loseSends")).toInt(faults.loseSends);
    faults.refuseSends = body.value(QStringLiteral("refuseSends")).toInt(faults.refuseSends);
    faults.refuseCode = body.value(QStringLiteral("refuseCode")).toString(faults.refuseCode);
    faults.delayAcks = body.value(QStringLiteral("delayAcks")).toInt(faults.delayAcks);
    faults.ackDelay = std::chrono::milliseconds(body.value(QStringLiteral("ackDelayMs")).toInteger(faults.ackDelay.count()));
    // Appends to the frames already waiting instead of replacing them, so leaving the key out or
    // sending an empty list removes nothing. An entry that is no object is added as an empty one.
    for (const QJsonValue& frame : body.value(QStringLiteral("framesBeforeReady")).toArray()) {
        faults.framesBeforeReady << frame.toObject();
    }
    return BackendResponse::noContent();
}

} // namespace ravolin::testbackend
