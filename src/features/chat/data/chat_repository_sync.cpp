#include "core/async/cancelled.h"
#include "core/async/detach.h"
#include "core/json/timestamp.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"

namespace ravolin {

namespace {

// The deletion mark of a room that has none yet: before every deletion.
const QString kBeforeAnyDeletion = QStringLiteral("1970-01-01T00:00:00Z");
// Rooms whose first catch-up page is asked for ahead of their turn: bounds the pages held
// and the requests in flight. More than the six connections Qt opens to one host, so that
// while one transaction commits the next pages arrive and the following one stores many.
constexpr qsizetype kRoomsAhead = 16;
// Pages of one room asked for at once during its catch-up, the one awaited included:
// bounds the requests in flight and the answers wasted when a guess of where a page
// starts is wrong.
constexpr qsizetype kPagesAhead = 4;
// Catch-up pages stored in one transaction at most: bounds the pages held in memory and
// how long one commit keeps the store's writer.
constexpr qsizetype kPagesPerCommit = 32;

// A catch-up page asked for: the seq it follows and its request.
struct PageAhead {
    qint64 after;
    SharedFuture<QList<ChatMessage>> page;
};

} // namespace

QCoro::Task<> ChatRepository::onConnected(std::shared_ptr<ChatSocket> socket) {
    const std::shared_ptr<ChatStore> store = co_await openStore();
    co_await syncRooms(store, socket);
    m_syncedSocket = socket;
    pumpUploads();
    if (!m_sweepRunning || m_sweepRunning->isCompleted()) {
        m_sweepRunning = share(sweepOutbox());
    }
    co_await sendNextPending(store, socket);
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

QCoro::Task<> ChatRepository::watchForFreshStore() {
    std::shared_ptr<ChatStore> store;
    try {
        store = co_await openStore();
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // A store that does not open fails every step that needs it, and they say so.
        co_return;
    }
    connect(store.get(), &ChatStore::replacedAfterDamage, this, &ChatRepository::refillFreshStore);
}

void ChatRepository::refillFreshStore() {
    if (m_disposed) {
        return;
    }
    detach(enqueue<void>([this] { return m_syncedSocket ? resync() : reloadRooms(std::nullopt); }),
           QStringLiteral("chat sync failed"));
}

QCoro::Task<> ChatRepository::syncRooms(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket) {
    const QList<ChatRoom> rooms = co_await guarded(m_api->fetchRooms());
    // The whole list in one transaction; what each room held before steers its follow-up.
    const QList<ChatStore::UpsertedRoom> upserted = co_await guarded(store->upsertRooms(rooms));
    QList<qint64> roomIds;
    roomIds.reserve(rooms.size());
    for (const ChatRoom& room : rooms) {
        roomIds << room.id;
    }
    // The sync is one step of the work queue, so no other step stores messages while it
    // runs: one read answers for every room. Each room pages on from the end of its run of
    // known messages, as a single room's catch-up does.
    const QHash<qint64, qint64> newest = co_await guarded(store->contiguousSeqs(roomIds));
    const auto newestOf = [&newest](qint64 roomId) {
        const auto found = newest.constFind(roomId);
        return found == newest.cend() ? std::nullopt : std::optional<qint64>(*found);
    };
    // The first pages of the rooms behind, asked for while a room before them is caught
    // up, so that the store does not wait for the network between two rooms; by room.
    QHash<qint64, SharedFuture<QList<ChatMessage>>> firstPages;
    // The first room not yet looked at for a page asked for ahead.
    qsizetype ahead = 0;
    // Pages received and not stored yet.
    QList<ChatStore::RoomPage> held;
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        const ChatRoom& room = rooms[i];
        const ChatStore::UpsertedRoom& earlier = upserted[i];
        if (earlier.hidden) {
            continue;
        }
        for (ahead = std::max(ahead, i + 1); ahead < rooms.size() && firstPages.size() < kRoomsAhead; ++ahead) {
            const std::optional<qint64> stored = newestOf(rooms[ahead].id);
            if (!upserted[ahead].hidden && stored && *stored < rooms[ahead].lastSeq) {
                firstPages.insert(rooms[ahead].id, requestPageAfter(rooms[ahead].id, *stored));
            }
        }
        std::optional<SharedFuture<QList<ChatMessage>>> firstPage;
        if (firstPages.contains(room.id)) {
            firstPage = firstPages.take(room.id);
        }
        co_await catchUpFrom(store, room.id, room.lastSeq, newestOf(room.id), std::move(firstPage), held);
        if (room.lastDeletedAt && (!earlier.wasStored || earlier.lastDeletedAt != room.lastDeletedAt)) {
            // Deletions apply to the messages stored.
            co_await storeHeldPages(store, held);
            co_await syncDeletions(store, room.id, earlier.lastDeletedAt, *room.lastDeletedAt);
        }
        // A pointer raised while offline: the server learns it now.
        if (room.myLastReadSeq < earlier.myLastReadSeq) {
            socket->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("read")},
                                         {QStringLiteral("roomId"), room.id},
                                         {QStringLiteral("seq"), earlier.myLastReadSeq}});
        }
    }
    co_await storeHeldPages(store, held);
}

QCoro::Task<> ChatRepository::catchUp(const std::shared_ptr<ChatStore>& store, qint64 roomId, qint64 upTo) {
    // Paging goes on from the end of the run of known messages, not from the newest stored
    // one: a message stored past a hole (or with a seq the server never gave) would hide
    // every message between from this and each later catch-up.
    QList<ChatStore::RoomPage> held;
    co_await catchUpFrom(store, roomId, upTo, co_await guarded(store->contiguousSeq(roomId)), std::nullopt, held);
    co_await storeHeldPages(store, held);
}

SharedFuture<QList<ChatMessage>> ChatRepository::requestPageAfter(qint64 roomId, qint64 seq) {
    return share(m_api->fetchMessages(roomId, {{QStringLiteral("afterSeq"), seq}, {QStringLiteral("limit"), ChatsApi::kCatchUpPage}}));
}

QCoro::Task<> ChatRepository::catchUpFrom(const std::shared_ptr<ChatStore>& store, qint64 roomId, qint64 upTo,
                                          std::optional<qint64> newest,
                                          std::optional<SharedFuture<QList<ChatMessage>>> firstPage,
                                          QList<ChatStore::RoomPage>& held) {
    if (!newest) {
        // A room seen for the first time gets its newest page; older ones come on demand.
        if (upTo > 0) {
            co_await storeHeldPages(store, held);
            held << ChatStore::RoomPage{roomId, co_await guarded(m_api->fetchMessagesBefore(roomId, upTo + 1))};
        }
        co_return;
    }
    // The pages asked for and not received yet, oldest first. Those after the first are
    // asked on the guess that every page before them comes full, one seq after another,
    // as the server numbers a room's messages; a page that does not end where the next
    // was asked from drops the guesses, which are asked again from where it ended.
    QList<PageAhead> ahead;
    if (firstPage) {
        ahead << PageAhead{*newest, std::move(*firstPage)};
    }
    while (*newest < upTo) {
        if (!ahead.isEmpty() && ahead.first().after != *newest) {
            ahead.clear();
        }
        for (qint64 after = ahead.isEmpty() ? *newest : ahead.last().after + ChatsApi::kCatchUpPage;
             ahead.size() < kPagesAhead && after < upTo; after += ChatsApi::kCatchUpPage) {
            ahead << PageAhead{after, requestPageAfter(roomId, after)};
        }
        const SharedFuture<QList<ChatMessage>> coming = ahead.takeFirst().page;
        // The pages held are stored while this one travels. A page that has come already
        // joins them; a failed one is not awaited before they are stored, so a failure
        // never takes pages received before it along.
        if (!coming.isCompleted() || coming.hasError() || held.size() >= kPagesPerCommit) {
            co_await storeHeldPages(store, held);
        }
        const QList<ChatMessage> page = co_await m_lifetime.guard(coming);
        if (page.isEmpty()) {
            break;
        }
        // A page that does not move the cursor would be asked for again and again: a
        // server that answers so ends the catch-up, and the work queue goes on.
        const qint64 reached = page.last().seq.value_or(*newest);
        held << ChatStore::RoomPage{roomId, page};
        if (reached <= *newest) {
            break;
        }
        newest = reached;
    }
}

QCoro::Task<> ChatRepository::storeHeldPages(const std::shared_ptr<ChatStore>& store, QList<ChatStore::RoomPage>& held) {
    if (!held.isEmpty()) {
        co_await guarded(store->storeCatchUpPages(std::exchange(held, {})));
    }
}

QCoro::Task<> ChatRepository::syncDeletions(const std::shared_ptr<ChatStore>& store, qint64 roomId,
                                            std::optional<QString> since, QString mark) {
    QString cursor = since.value_or(kBeforeAnyDeletion);
    // The mark is stored only once the walk reached a short page: one that stopped on a
    // page that did not move on leaves the old mark, so the next sync asks again.
    bool reachedEnd = false;
    for (;;) {
        const QList<DeletedMessageRef> page = co_await guarded(m_api->fetchDeletedMessages(roomId, cursor));
        QList<QString> ids;
        for (const DeletedMessageRef& deleted : page) {
            ids << deleted.id;
        }
        co_await applyDeletions(store, roomId, ids);
        if (page.size() < ChatsApi::kCatchUpPage) {
            reachedEnd = true;
            break;
        }
        // The same for deletions: a full page whose last time is not after the cursor
        // (or does not read as a time) ends the paging.
        const std::optional<Timestamp> reached = Timestamp::parse(QStringView(page.last().deletedAt));
        const std::optional<Timestamp> from = Timestamp::parse(QStringView(cursor));
        if (!reached || !from || *reached <= *from) {
            break;
        }
        cursor = page.last().deletedAt;
    }
    if (reachedEnd) {
        co_await guarded(store->setLastDeletedAt(roomId, mark));
    }
}

QCoro::Task<> ChatRepository::applyDeletion(const std::shared_ptr<ChatStore>& store, qint64 roomId, QString messageId) {
    co_await forgetDownloads(co_await guarded(store->tombstoneMessage(roomId, messageId)));
}

QCoro::Task<> ChatRepository::applyDeletions(const std::shared_ptr<ChatStore>& store, qint64 roomId, QList<QString> messageIds) {
    if (!messageIds.isEmpty()) {
        co_await forgetDownloads(co_await guarded(store->tombstoneMessages(roomId, std::move(messageIds))));
    }
}

QCoro::Task<> ChatRepository::forgetDownloads(QList<QString> mediaIds) {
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

QCoro::Task<bool> ChatRepository::loadOlder(qint64 roomId) {
    const std::optional<qint64> oldest = co_await guarded(enqueue<std::optional<qint64>>(
        [this, roomId]() -> QCoro::Task<std::optional<qint64>> {
            const std::shared_ptr<ChatStore> store = co_await openStore();
            co_return co_await guarded(store->minSeq(roomId));
        }));
    if (!oldest || *oldest <= 1) {
        co_return false;
    }
    const QList<ChatMessage> page = co_await guarded(m_api->fetchMessagesBefore(roomId, *oldest));
    co_await guarded(enqueue<void>([this, roomId, page]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_await guarded(store->storeServerMessages(roomId, page));
    }));
    if (page.isEmpty()) {
        co_return false;
    }
    bumpRevision(roomId);
    if (!m_disposed) {
        notifyListeners();
    }
    co_return true;
}

} // namespace ravolin
