#include "features/chat/data/chats_api.h"

#include "features/chat/data/chats_api_decoders.h"

namespace ravolin {

ChatsApi::ChatsApi(std::shared_ptr<ApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client)), m_clock(std::move(clock)) {}

QString ChatsApi::roomPath(qint64 roomId) {
    return QStringLiteral("/v1/chats/") + QString::number(roomId);
}

QCoro::Task<QList<ChatRoom>> ChatsApi::fetchRooms() {
    const QJsonObject body = co_await m_client->get(QStringLiteral("/v1/chats"));
    const Timestamp now = Timestamp::fromDateTime(m_clock->now());
    co_return decodeOrFail(QStringLiteral("chats"), [&] { return decodeChatRooms(body, now); });
}

QCoro::Task<ChatRoom> ChatsApi::fetchRoom(qint64 roomId) {
    const QJsonObject body = co_await m_client->get(roomPath(roomId));
    const Timestamp now = Timestamp::fromDateTime(m_clock->now());
    co_return decodeOrFail(QStringLiteral("chat"), [&] { return decodeChatRoom(body, now); });
}

QCoro::Task<QList<ChatMessage>> ChatsApi::fetchMessages(qint64 roomId, QVariantMap query) {
    const QJsonObject body = co_await m_client->get(roomPath(roomId) + QStringLiteral("/messages"), std::move(query));
    co_return decodeOrFail(QStringLiteral("messages"), [&] { return decodeChatMessages(body, roomId); });
}

QCoro::Task<QList<ChatMessage>> ChatsApi::fetchMessagesBefore(qint64 roomId, qint64 seq) {
    co_return co_await fetchMessages(roomId, {{QStringLiteral("beforeSeq"), seq}, {QStringLiteral("limit"), kHistoryPage}});
}

QCoro::Task<QList<DeletedMessageRef>> ChatsApi::fetchDeletedMessages(qint64 roomId, QString since) {
    const QJsonObject body = co_await m_client->get(
        roomPath(roomId) + QStringLiteral("/messages"),
        {{QStringLiteral("deletedSince"), since}, {QStringLiteral("limit"), kCatchUpPage}});
    co_return decodeOrFail(QStringLiteral("deleted messages"), [&] { return decodeDeletedMessages(body); });
}

QCoro::Task<> ChatsApi::markAllRead() {
    co_await m_client->post(QStringLiteral("/v1/chats/read-all"));
}

} // namespace ravolin
