#include "core/async/cancelled.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"

namespace ravolin {

namespace {

// The deletion mark of a room that has none yet: before every deletion.
const QString kBeforeAnyDeletion = QStringLiteral("1970-01-01T00:00:00Z");

} // namespace

QCoro::Task<> ChatRepository::onConnected(std::shared_ptr<ChatSocket> socket) {
    const std::shared_ptr<ChatStore> store = co_await openStore();
    co_await syncRooms(store, socket);
    m_syncedSocket = socket;
    if (m_openRoomId && m_foreground) {
        co_await markRoomReadBody(store, *m_openRoomId);
    }
    co_await reloadRooms(std::nullopt);
}

QCoro::Task<> ChatRepository::resync() {
    if (!m_syncedSocket) {
        co_return;
    }
    const std::shared_ptr<ChatStore> store = co_await openStore();
    co_await syncRooms(store, m_syncedSocket);
    co_await reloadRooms(std::nullopt);
}

QCoro::Task<> ChatRepository::syncRooms(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket) {
    const QList<ChatRoom> rooms = co_await guarded(m_api->fetchRooms());
    // The whole list in one transaction; what each room held before steers its follow-up.
    const QList<ChatStore::UpsertedRoom> upserted = co_await guarded(store->upsertRooms(rooms));
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        const ChatRoom& room = rooms[i];
        const ChatStore::UpsertedRoom& earlier = upserted[i];
        if (earlier.hidden) {
            continue;
        }
        co_await catchUp(store, room.id, room.lastSeq);
        if (room.lastDeletedAt && (!earlier.wasStored || earlier.lastDeletedAt != room.lastDeletedAt)) {
            co_await syncDeletions(store, room.id, earlier.lastDeletedAt, *room.lastDeletedAt);
        }
        // A pointer raised while offline: the server learns it now.
        if (room.myLastReadSeq < earlier.myLastReadSeq) {
            socket->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("read")},
                                         {QStringLiteral("roomId"), room.id},
                                         {QStringLiteral("seq"), earlier.myLastReadSeq}});
        }
    }
}

QCoro::Task<> ChatRepository::catchUp(const std::shared_ptr<ChatStore>& store, qint64 roomId, qint64 upTo) {
    std::optional<qint64> newest = co_await guarded(store->maxSeq(roomId));
    if (!newest) {
        // A room seen for the first time gets its newest page; older ones come on demand.
        if (upTo > 0) {
            co_await guarded(store->storeServerMessages(roomId, co_await guarded(m_api->fetchMessagesBefore(roomId, upTo + 1))));
        }
        co_return;
    }
    while (*newest < upTo) {
        const QList<ChatMessage> page = co_await guarded(m_api->fetchMessages(
            roomId, {{QStringLiteral("afterSeq"), *newest}, {QStringLiteral("limit"), ChatsApi::kCatchUpPage}}));
        if (page.isEmpty()) {
            break;
        }
        co_await guarded(store->storeServerMessages(roomId, page));
        const qint64 reached = page.last().seq.value_or(*newest);
        if (reached <= *newest) {
            break;
        }
        newest = reached;
    }
}

QCoro::Task<> ChatRepository::syncDeletions(const std::shared_ptr<ChatStore>& store, qint64 roomId,
                                            std::optional<QString> since, QString mark) {
    QString cursor = since.value_or(kBeforeAnyDeletion);
    for (;;) {
        const QList<DeletedMessageRef> page = co_await guarded(m_api->fetchDeletedMessages(roomId, cursor));
        for (const DeletedMessageRef& deleted : page) {
            co_await applyDeletion(store, roomId, deleted.id);
        }
        if (page.size() < ChatsApi::kCatchUpPage) {
            break;
        }
        cursor = page.last().deletedAt;
    }
    co_await guarded(store->setLastDeletedAt(roomId, mark));
}

QCoro::Task<> ChatRepository::applyDeletion(const std::shared_ptr<ChatStore>& store, qint64 roomId, QString messageId) {
    const QList<QString> mediaIds = co_await guarded(store->tombstoneMessage(roomId, messageId));
    if (mediaIds.isEmpty() || !m_forgetFiles) {
        co_return;
    }
    try {
        co_await guarded(m_forgetFiles(mediaIds));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("downloads of a deleted message not deleted"), std::current_exception());
    }
}

} // namespace ravolin
