#include "chat/chat_area.h"

#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "users/users_area.h"

#include <QJsonArray>

namespace ravolin::testbackend {

namespace {

// Largest page a client may ask for.
constexpr int kMaxPage = 200;
// Page size when the client names none.
constexpr int kDefaultPage = 50;

qint64 numberParameter(const BackendRequest& request, const QString& name) {
    bool ok = false;
    const qint64 value = request.query.queryItemValue(name).toLongLong(&ok);
    if (!ok || value < 0) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), name + QStringLiteral(" must be a number"));
    }
    return value;
}

int pageSize(const BackendRequest& request) {
    if (!request.query.hasQueryItem(QStringLiteral("limit"))) {
        return kDefaultPage;
    }
    return static_cast<int>(std::clamp<qint64>(numberParameter(request, QStringLiteral("limit")), 1, kMaxPage));
}

} // namespace

ChatArea::ChatArea(ChatRooms& rooms, ChatSocketHub& sockets, UsersArea& users)
    : m_rooms(rooms), m_sockets(sockets), m_users(users) {}

void ChatArea::addRoutes(Router& router) {
    const auto online = [this](qint64 userId) { return m_sockets.isOnline(userId); };
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/chats"),
               m_users.requireUser([this, online](const BackendRequest&, const Caller& caller) {
                   QJsonArray rooms;
                   for (const qint64 roomId : m_rooms.roomIdsOf(caller.userId)) {
                       rooms.append(m_rooms.roomJson(roomId, caller.userId, online));
                   }
                   return BackendResponse::json(QJsonObject{{QStringLiteral("rooms"), rooms}});
               }));
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/chats/read-all"),
               m_users.requireUser([this](const BackendRequest&, const Caller& caller) {
                   m_rooms.markAllRead(caller.userId);
                   return BackendResponse::noContent();
               }));
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/chats/:id"),
               m_users.requireUser([this, online](const BackendRequest& request, const Caller& caller) {
                   const qint64 roomId = memberRoom(request, caller.userId);
                   return BackendResponse::json(QJsonObject{{QStringLiteral("room"), m_rooms.roomJson(roomId, caller.userId, online)}});
               }));
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/chats/:id/messages"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) { return messages(request, caller.userId); }));
}

qint64 ChatArea::memberRoom(const BackendRequest& request, qint64 userId) {
    bool ok = false;
    const qint64 roomId = request.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || !m_rooms.exists(roomId)) {
        throw BackendFailure(404, QStringLiteral("CHAT_NOT_FOUND"), QStringLiteral("No such chat"));
    }
    if (!m_rooms.isMember(roomId, userId)) {
        throw BackendFailure(403, QStringLiteral("NOT_A_MEMBER"), QStringLiteral("Not a member of this chat"));
    }
    return roomId;
}

BackendResponse ChatArea::messages(const BackendRequest& request, qint64 userId) {
    const qint64 roomId = memberRoom(request, userId);
    const int limit = pageSize(request);
    QJsonArray page;
    if (request.query.hasQueryItem(QStringLiteral("deletedSince"))) {
        for (const DeletedChatMessage& deleted :
             m_rooms.deletedSince(roomId, request.query.queryItemValue(QStringLiteral("deletedSince")), limit)) {
            page.append(QJsonObject{{QStringLiteral("id"), deleted.id}, {QStringLiteral("deletedAt"), deleted.deletedAt}});
        }
        return BackendResponse::json(QJsonObject{{QStringLiteral("messages"), page}});
    }
    const QList<StoredChatMessage> messages =
        request.query.hasQueryItem(QStringLiteral("beforeSeq"))
            ? m_rooms.messagesBefore(roomId, numberParameter(request, QStringLiteral("beforeSeq")), limit)
            : m_rooms.messagesAfter(roomId,
                                    request.query.hasQueryItem(QStringLiteral("afterSeq"))
                                        ? numberParameter(request, QStringLiteral("afterSeq"))
                                        : 0,
                                    limit);
    for (const StoredChatMessage& message : messages) {
        page.append(message.toJson());
    }
    return BackendResponse::json(QJsonObject{{QStringLiteral("messages"), page}});
}

} // namespace ravolin::testbackend
