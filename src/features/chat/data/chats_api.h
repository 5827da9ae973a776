#pragma once

#include "core/async/clock.h"
#include "core/net/api_client.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/message_read.h"
#include "features/chat/records/chat_message.h"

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
    // Fresh signed links of a sent message's attachments.
    QCoro::Task<QList<ChatMedia>> fetchMediaLinks(qint64 roomId, QList<QString> mediaIds);

    // Room operations: each answers the room as the server has it afterwards.
    QCoro::Task<ChatRoom> openDirect(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<ChatRoom> createGroup(QString name, QList<qint64> memberIds, std::optional<QString> avatarId,
                                      CancelToken cancelToken);
    QCoro::Task<ChatRoom> renameGroup(qint64 roomId, QString name, CancelToken cancelToken);
    // None removes the photo.
    QCoro::Task<ChatRoom> setGroupAvatar(qint64 roomId, std::optional<QString> avatarId, CancelToken cancelToken);
    QCoro::Task<ChatRoom> addMembers(qint64 roomId, QList<qint64> userIds, CancelToken cancelToken);
    QCoro::Task<ChatRoom> removeMember(qint64 roomId, qint64 userId, CancelToken cancelToken);
    // Grants admin with PUT, revokes it with DELETE.
    QCoro::Task<ChatRoom> setAdmin(qint64 roomId, qint64 userId, bool grant, CancelToken cancelToken);
    QCoro::Task<ChatRoom> leaveGroup(qint64 roomId, CancelToken cancelToken);
    // until: "8h", "1w", "forever", or none to unmute. Answers the server's mute end.
    QCoro::Task<std::optional<QString>> setMute(qint64 roomId, std::optional<QString> until, CancelToken cancelToken);
    // Deletes the message for everyone.
    QCoro::Task<> deleteMessage(qint64 roomId, QString messageId, CancelToken cancelToken);
    QCoro::Task<QList<MessageRead>> fetchMessageReads(qint64 roomId, QString messageId, CancelToken cancelToken);

private:
    static QString roomPath(qint64 roomId);
    // Reads the "room" of a room operation's answer under the operation's label.
    ChatRoom roomOf(const QString& label, const QJsonObject& body) const;

    std::shared_ptr<ApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

} // namespace ravolin
