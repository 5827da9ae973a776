#pragma once

#include "core/async/clock.h"
#include "core/net/api_client.h"
#include "features/chat/data/chat_message.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/message_read.h"

#include <QCoroTask>
#include <QVariantMap>
#include <memory>

namespace ravolin {

// The REST client of the chat endpoints under "/v1/chats". A body that does not decode is
// logged with the endpoint's label and fails as ApiError of kind unknown.
class ChatsApi {
public:
    // Page size of a catch-up after the newest stored message, and of deletion pages.
    static constexpr int kCatchUpPage = 200;
    // Page size of a room's first page and of older history.
    static constexpr int kHistoryPage = 50;

    ChatsApi(std::shared_ptr<ApiClient> client, std::shared_ptr<Clock> clock);

    QCoro::Task<QList<ChatRoom>> fetchRooms();
    QCoro::Task<ChatRoom> fetchRoom(qint64 roomId);
    // The messages of a room by the query: "afterSeq" or "beforeSeq", and "limit".
    QCoro::Task<QList<ChatMessage>> fetchMessages(qint64 roomId, QVariantMap query);
    // The 50 messages before seq.
    QCoro::Task<QList<ChatMessage>> fetchMessagesBefore(qint64 roomId, qint64 seq);
    // The messages deleted after since (a time text of the server), 200 at most.
    QCoro::Task<QList<DeletedMessageRef>> fetchDeletedMessages(qint64 roomId, QString since);
    QCoro::Task<> markAllRead();

private:
    static QString roomPath(qint64 roomId);

    std::shared_ptr<ApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

} // namespace ravolin
