/*
 * Runs the room actions a user takes and brings their results into the local store. Most ask the
 * server first and store the answer afterwards, through storeRoomFromApi for a whole room or
 * afterServerApplied for a smaller change. A refused request therefore reaches the caller with
 * nothing stored, while a failure to store after the server agreed is only logged. Store work is
 * enqueued as one step. removeLeftGroup and setPeerBlocked make no request of their own, and their
 * failures reach the caller.
 */
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"

namespace ravolin {

// Returns the stored copy if answerStored is set and the storing worked, otherwise the room as the
// server sent it. The caller thus always gets a usable room once the server has accepted the
// change.
QCoro::Task<ChatRoom> ChatRepository::storeRoomFromApi(ChatRoom room, bool answerStored) {
    std::optional<ChatRoom> stored;
    try {
        stored = co_await guarded(enqueue<std::optional<ChatRoom>>([this, room]() -> QCoro::Task<std::optional<ChatRoom>> {
            const std::shared_ptr<ChatStore> store = co_await openStore();
            co_await guarded(store->upsertRoom(room));
            // The room must be stored before its messages are caught up to lastSeq, and it is read
            // back last so that the copy includes what the catch-up changed.
            co_await catchUp(store, room.id, room.lastSeq);
            co_return co_await guarded(store->roomById(room.id));
        }));
        // By now the stored copy is set, so a failed refresh is logged but doesn't change the
        // answer.
        co_await guarded(refreshRooms());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // The server has the change; the next sync brings it here.
        logFailure(QStringLiteral("chat room not stored"), std::current_exception());
    }
    co_return answerStored && stored ? *stored : room;
}

// Runs step and the reload of the rooms in one queued piece of work, so no other queued work comes
// between the change and the reload. If step throws, the reload is skipped and failureLine is
// logged.
QCoro::Task<> ChatRepository::afterServerApplied(QString failureLine, std::function<QCoro::Task<>(std::shared_ptr<ChatStore>)> step) {
    try {
        co_await guarded(enqueue<void>([this, step]() -> QCoro::Task<> {
            const std::shared_ptr<ChatStore> store = co_await openStore();
            co_await step(store);
            co_await reloadRooms(std::nullopt);
        }));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // The server has the change; the next sync brings it here.
        logFailure(failureLine, std::current_exception());
    }
}

// The server call runs outside the queue, so a slow request doesn't hold up other store work. If
// it throws, storeRoomFromApi is not reached.
QCoro::Task<ChatRoom> ChatRepository::applyRoomFromApi(std::function<QCoro::Task<ChatRoom>()> call) {
    const ChatRoom room = co_await guarded(call());
    co_return co_await storeRoomFromApi(room, true);
}

QCoro::Task<ChatRoom> ChatRepository::openDirectChat(qint64 userId, std::optional<CancelToken> cancelToken) {
    const ChatRoom room = co_await guarded(m_api->openDirect(userId, std::move(cancelToken)));
    // Passing false makes no difference to the storing; the caller gets the server's room either
    // way, so the result is dropped.
    co_await storeRoomFromApi(room, false);
    co_return room;
}

QCoro::Task<ChatRoom> ChatRepository::createGroup(QString name, QList<qint64> memberIds, std::optional<QString> avatarId,
                                                  CancelToken cancelToken) {
    // The arguments are captured by value, because the request is started from within another
    // coroutine; the same holds for the group calls below.
    co_return co_await applyRoomFromApi([=, this] { return m_api->createGroup(name, memberIds, avatarId, cancelToken); });
}

QCoro::Task<ChatRoom> ChatRepository::renameGroup(qint64 roomId, QString name, CancelToken cancelToken) {
    co_return co_await applyRoomFromApi([=, this] { return m_api->renameGroup(roomId, name, cancelToken); });
}

QCoro::Task<ChatRoom> ChatRepository::setGroupAvatar(qint64 roomId, std::optional<QString> avatarId, CancelToken cancelToken) {
    co_return co_await applyRoomFromApi([=, this] { return m_api->setGroupAvatar(roomId, avatarId, cancelToken); });
}

QCoro::Task<ChatRoom> ChatRepository::addMembers(qint64 roomId, QList<qint64> userIds, CancelToken cancelToken) {
    co_return co_await applyRoomFromApi([=, this] { return m_api->addMembers(roomId, userIds, cancelToken); });
}

QCoro::Task<ChatRoom> ChatRepository::removeMember(qint64 roomId, qint64 userId, CancelToken cancelToken) {
    co_return co_await applyRoomFromApi([=, this] { return m_api->removeMember(roomId, userId, cancelToken); });
}

QCoro::Task<ChatRoom> ChatRepository::setAdmin(qint64 roomId, qint64 userId, bool grant, CancelToken cancelToken) {
    co_return co_await applyRoomFromApi([=, this] { return m_api->setAdmin(roomId, userId, grant, cancelToken); });
}

// Two pieces of store work follow the request: leaveGroupRequest first deletes the group's unsent
// messages, then applyRoomFromApi stores the room as left. A failure of the first is logged and
// doesn't keep the second from running.
QCoro::Task<ChatRoom> ChatRepository::leaveGroup(qint64 roomId, CancelToken cancelToken) {
    co_return co_await applyRoomFromApi([=, this] { return leaveGroupRequest(roomId, cancelToken); });
}

QCoro::Task<ChatRoom> ChatRepository::leaveGroupRequest(qint64 roomId, CancelToken cancelToken) {
    const ChatRoom room = co_await guarded(m_api->leaveGroup(roomId, std::move(cancelToken)));
    co_await afterServerApplied(QStringLiteral("chat pending messages not deleted"),
                                [roomId](std::shared_ptr<ChatStore> store) -> QCoro::Task<> {
                                    co_await store->deleteRoomPending(roomId);
                                });
    co_return room;
}

// Hides the group on this device only. Whether it has been left is checked inside the queued work,
// just before hiding, so a room that has changed in the meantime stays visible.
QCoro::Task<> ChatRepository::removeLeftGroup(qint64 roomId) {
    co_await guarded(enqueue<void>([this, roomId]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        const std::optional<ChatRoom> room = co_await guarded(store->roomById(roomId));
        if (room && room->isLeftGroup()) {
            co_await guarded(store->hideRoom(roomId));
        }
    }));
    co_await guarded(refreshRooms());
}

QCoro::Task<> ChatRepository::setMute(qint64 roomId, std::optional<QString> until, CancelToken cancelToken) {
    // The value the server answers with is stored, not the one that was asked for, so the two
    // sides agree even if the server adjusts it.
    const std::optional<QString> mutedUntil = co_await guarded(m_api->setMute(roomId, std::move(until), std::move(cancelToken)));
    co_await afterServerApplied(QStringLiteral("chat mute not stored"),
                                [roomId, mutedUntil](std::shared_ptr<ChatStore> store) -> QCoro::Task<> {
                                    co_await store->setMutedUntil(roomId, mutedUntil);
                                });
}

// Uses the same applyDeletion as a "deleted" frame from the socket, so a message goes the same way
// whether the deletion began here or elsewhere.
QCoro::Task<> ChatRepository::deleteMessage(qint64 roomId, QString messageId, CancelToken cancelToken) {
    co_await guarded(m_api->deleteMessage(roomId, messageId, std::move(cancelToken)));
    co_await afterServerApplied(QStringLiteral("chat message not deleted here"),
                                [this, roomId, messageId](std::shared_ptr<ChatStore> store) {
                                    return applyDeletion(store, roomId, messageId);
                                });
}

// The reads are handed straight to the caller and not stored, so each call asks the server again.
QCoro::Task<QList<MessageRead>> ChatRepository::fetchMessageReads(qint64 roomId, QString messageId, CancelToken cancelToken) {
    co_return co_await guarded(m_api->fetchMessageReads(roomId, std::move(messageId), std::move(cancelToken)));
}

// Records a block state the caller already knows. The rooms are refreshed only after the queued
// write has ended, so the refresh sees the new state.
QCoro::Task<> ChatRepository::setPeerBlocked(qint64 userId, std::optional<BlockedBy> blocked) {
    co_await guarded(enqueue<void>([this, userId, blocked]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_await guarded(store->setPeerBlocked(userId, blocked));
    }));
    co_await guarded(refreshRooms());
}

} // namespace ravolin
