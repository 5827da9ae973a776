/*
 * Serves the chat screens from a local store and keeps rooms, read pointers and typing marks
 * current, telling the server over the API or the socket. The store calls behind the public reads
 * and writes run as steps of one queue, so they don't interleave. A change raises a revision,
 * replaces the cached room list and then emits changed(). Coroutines can resume after disposal, so
 * m_disposed is checked again before state is published. dispose() closes the store as a queue
 * step of its own.
 */
#include "features/chat/data/chat_repository.h"

#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/util/log.h"

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// Least time between two "typing" frames for one room.
constexpr std::chrono::milliseconds kTypingFrameSpacing = 3s;
// The longest reconnect wait.
constexpr std::chrono::milliseconds kMaxReconnectDelay = 30s;

} // namespace

// Doubles from one second: attempts 1, 2 and 5 wait 1, 2 and 16 s; attempt 6 would wait 32 s and
// is cut to 30. Clamping the exponent keeps the shift in range for attempt 0 and for very large
// counts.
std::chrono::milliseconds reconnectDelay(int attempt) {
    const int exponent = std::clamp(attempt - 1, 0, 5);
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(1 << exponent), kMaxReconnectDelay);
}

ChatRepository::ChatRepository(Setup setup, ChatRepositoryTuning tuning)
    : m_userId(setup.userId),
      m_store(std::move(setup.store)),
      m_api(std::move(setup.api)),
      m_connect(std::move(setup.connect)),
      m_accessToken(std::move(setup.accessToken)),
      m_socketUrl(std::move(setup.socketUrl)),
      m_clock(std::move(setup.clock)),
      m_timers(std::move(setup.timers)),
      m_forgetFiles(std::move(setup.forgetFiles)),
      m_outboxDirectory(std::move(setup.outboxDirectory)),
      m_uploader(std::move(setup.uploader)),
      m_outboxHolds(std::move(setup.outboxHolds)),
      m_tuning(std::move(tuning)),
      m_droppedFrames(m_clock) {
    detach(watchForFreshStore(), QStringLiteral("chat store not watched"));
}

ChatRepository::~ChatRepository() = default;

QCoro::Task<std::shared_ptr<ChatStore>> ChatRepository::openStore() {
    co_return co_await guarded(m_store.wait());
}

// The sum lets one counter speak for all rooms: with m_revision 3 and a room count of 2 the result
// is 5, and a bump without a room raises it to 6 here and by one in every other room.
qint64 ChatRepository::roomRevision(qint64 roomId) const {
    return m_revision + m_roomRevisions.value(roomId, 0);
}

std::optional<double> ChatRepository::uploadProgress(const QString& clientId) const {
    const auto found = m_uploadProgress.constFind(clientId);
    return found == m_uploadProgress.cend() ? std::nullopt : std::optional<double>(*found);
}

std::optional<UploadHold> ChatRepository::uploadHold() const {
    return m_hold;
}

QList<qint64> ChatRepository::typingUsers(qint64 roomId) const {
    const auto room = m_typing.constFind(roomId);
    return room == m_typing.cend() ? QList<qint64>() : room->keys();
}

bool ChatRepository::isAnyoneTyping(qint64 roomId) const {
    return m_typing.contains(roomId);
}

void ChatRepository::bumpRevision(std::optional<qint64> roomId) {
    if (roomId) {
        ++m_roomRevisions[*roomId];
    } else {
        ++m_revision;
    }
}

void ChatRepository::notifyListeners() {
    emit changed();
}

// Doesn't queue itself, so it has to be called from within a queue step, as refreshRooms does.
QCoro::Task<> ChatRepository::reloadRooms(std::optional<qint64> roomId) {
    bumpRevision(roomId);
    const std::shared_ptr<ChatStore> store = co_await openStore();
    QList<ChatRoom> rooms = co_await guarded(store->roomList());
    // Disposal may have happened during either wait; the list then stays as it was and no signal
    // goes out.
    if (m_disposed) {
        co_return;
    }
    m_rooms = std::move(rooms);
    notifyListeners();
}

void ChatRepository::scheduleRoomReload(std::optional<qint64> roomId) {
    bumpRevision(roomId);
    // Several calls before the queued step starts share one reload. Their revisions were already
    // raised above, so none of those changes is lost to a reader comparing revisions.
    if (std::exchange(m_reloadQueued, true)) {
        return;
    }
    detach(enqueue<void>([this]() -> QCoro::Task<> {
               // Cleared before the store is read: a change arriving during the read queues
               // another reload instead of relying on a list that may lack it.
               m_reloadQueued = false;
               const std::shared_ptr<ChatStore> store = co_await openStore();
               QList<ChatRoom> rooms = co_await guarded(store->roomList());
               if (!m_disposed) {
                   m_rooms = std::move(rooms);
                   notifyListeners();
               }
           }),
           QStringLiteral("chat rooms not refreshed"));
}

QCoro::Task<> ChatRepository::refreshRooms() {
    co_await enqueue<void>([this] { return reloadRooms(std::nullopt); });
}

QCoro::Task<std::optional<ChatRoom>> ChatRepository::roomById(qint64 roomId) {
    co_return co_await enqueue<std::optional<ChatRoom>>([this, roomId]() -> QCoro::Task<std::optional<ChatRoom>> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_return co_await store->roomById(roomId);
    });
}

QCoro::Task<QList<ChatMessage>> ChatRepository::loadMessages(qint64 roomId, int count) {
    co_return co_await enqueue<QList<ChatMessage>>([this, roomId, count]() -> QCoro::Task<QList<ChatMessage>> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_return co_await store->loadMessages(roomId, count);
    });
}

QCoro::Task<> ChatRepository::storeFreshMediaLinks(ChatMessage message, QList<ChatMedia> fresh) {
    co_await enqueue<void>([this, message = std::move(message), fresh = std::move(fresh)]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_await store->updateMediaLinks(message.roomId, message.id.value_or(QString()), fresh);
    });
}

// Expects to run inside a queue step. With a read pointer of 7 and a last message of 10 it stores
// 10 and sends 10; a repeat finds 10 >= 10 and does nothing, as does an unknown room.
QCoro::Task<> ChatRepository::markRoomReadBody(const std::shared_ptr<ChatStore>& store, qint64 roomId) {
    const std::optional<ChatRoom> room = co_await guarded(store->roomById(roomId));
    if (!room || room->myLastReadSeq >= room->lastSeq) {
        co_return;
    }
    co_await guarded(store->raiseMyRead(roomId, room->lastSeq));
    sendRead(roomId, room->lastSeq);
}

void ChatRepository::sendRead(qint64 roomId, qint64 seq) {
    // Offline only the local pointer moves: the next sync tells the server.
    sendIfOnline(QJsonObject{{QStringLiteral("type"), QStringLiteral("read")},
                             {QStringLiteral("roomId"), roomId},
                             {QStringLiteral("seq"), seq}});
}

QCoro::Task<> ChatRepository::markRoomRead(qint64 roomId) {
    co_await enqueue<void>([this, roomId]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        co_await markRoomReadBody(store, roomId);
    });
    // Queued only after the step above has ended. Awaited inside that step, it would wait for a
    // place behind the very step that is waiting.
    co_await guarded(refreshRooms());
}

// The server comes first, so an exception from that call leaves the local pointers untouched.
QCoro::Task<> ChatRepository::markAllRead() {
    co_await guarded(m_api->markAllRead());
    // The step owns a copy of the room list, since a reload may replace m_rooms while the loop is
    // suspended.
    co_await guarded(enqueue<void>([this, rooms = m_rooms]() -> QCoro::Task<> {
        const std::shared_ptr<ChatStore> store = co_await openStore();
        for (const ChatRoom& room : rooms) {
            if (room.myLastReadSeq < room.lastSeq) {
                co_await guarded(store->raiseMyRead(room.id, room.lastSeq));
            }
        }
    }));
    co_await guarded(refreshRooms());
}

void ChatRepository::setOpenRoom(std::optional<qint64> roomId) {
    m_openRoomId = roomId;
    if (roomId) {
        detach(markRoomRead(*roomId), QStringLiteral("chat room not marked read"));
    }
}

// Coming to the front marks the room still open as read; going to the back only records the flag.
void ChatRepository::setForeground(bool inFront) {
    m_foreground = inFront;
    if (inFront && m_openRoomId) {
        detach(markRoomRead(*m_openRoomId), QStringLiteral("chat room not marked read"));
    }
}

// Frames are spaced per room: after one at 0 s, a call at 2.9 s is dropped and one at 3 s goes
// out. A call while not online returns before the time is noted, so it doesn't use up the
// interval.
void ChatRepository::sendTyping(qint64 roomId) {
    const QDateTime now = m_clock->now();
    const auto sent = m_typingSentAt.constFind(roomId);
    if ((sent != m_typingSentAt.cend() && sent->msecsTo(now) < kTypingFrameSpacing.count()) ||
        m_connectionState != ChatConnectionState::online) {
        return;
    }
    m_typingSentAt.insert(roomId, now);
    if (m_sessionSocket) {
        m_sessionSocket->sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("typing")}, {QStringLiteral("roomId"), roomId}});
    }
}

std::unique_ptr<Timer> ChatRepository::startTimer(std::chrono::milliseconds delay, std::function<void()> action) {
    // The token is checked when the action is about to run, so cancelling m_lifetime also stops an
    // action that was already posted.
    const CancelToken alive = m_lifetime.token();
    return m_timers->start(delay, [alive, action = std::move(action)] {
        // On a later turn: the action may end the timer, which must not happen inside its own callback.
        postMicrotask([alive, action] {
            if (!alive.isCancelled()) {
                action();
            }
        });
    });
}

// Each call restarts the user's timeout, so the mark lasts until typingTimeout has passed without
// another call.
void ChatRepository::startTyping(qint64 roomId, qint64 userId) {
    // The old timer (if any) goes with the entry it is replaced in.
    m_typing[roomId].insert(userId, startTimer(m_tuning.typingTimeout, [this, roomId, userId] {
        // This destroys the timer that fired, which is why startTimer runs actions on a later
        // turn.
        clearTyping(roomId, userId);
        if (!m_disposed) {
            notifyListeners();
        }
    }));
    notifyListeners();
}

// Drops a room with its last user, because isAnyoneTyping only asks whether the room has an entry.
// It doesn't notify; that is left to the caller.
void ChatRepository::clearTyping(qint64 roomId, qint64 userId) {
    const auto room = m_typing.find(roomId);
    if (room == m_typing.end()) {
        return;
    }
    room->remove(userId);
    if (room->isEmpty()) {
        m_typing.erase(room);
    }
}

void ChatRepository::emitChatError(ChatErrorEvent event) {
    if (m_disposed) {
        return;
    }
    // The queued call carries its own copy of the event and runs from the event loop, so receivers
    // never run inside the caller's code. With this as context, a pending call is dropped when the
    // object is destroyed.
    QMetaObject::invokeMethod(this, [this, event = std::move(event)] { emit chatError(event); }, Qt::QueuedConnection);
}

void ChatRepository::emitIncoming(IncomingMessageEvent event) {
    if (m_disposed) {
        return;
    }
    QMetaObject::invokeMethod(this, [this, event] { emit incomingMessage(event); }, Qt::QueuedConnection);
}

void ChatRepository::emitCallFrame(QJsonObject frame) {
    if (m_disposed) {
        return;
    }
    QMetaObject::invokeMethod(this, [this, frame = std::move(frame)] { emit callFrame(frame); }, Qt::QueuedConnection);
}

// Repeated calls share one teardown and get the same future, so the store is closed once.
SharedFuture<void> ChatRepository::dispose() {
    if (!m_disposal.isValid()) {
        m_disposal = share(teardown());
    }
    return m_disposal;
}

QCoro::Task<> ChatRepository::teardown() {
    // Set before anything is stopped, so work that resumes during the teardown finds it and
    // publishes nothing.
    m_disposed = true;
    pause();
    resetSendState();
    m_uploadTimer.reset();
    m_typing.clear();
    // A running sweep is awaited while the store is still open; the closing step is queued only
    // afterwards.
    if (m_sweepRunning) {
        try {
            co_await m_sweepRunning->wait();
        } catch (...) {
            // The sweep logged its own failure.
        }
    }
    // Closing the store is the last step of the queue: every step before it ends first.
    try {
        co_await enqueue<void>([this]() -> QCoro::Task<> {
            const std::shared_ptr<ChatStore> store = co_await openStore();
            co_await store->close();
        });
    } catch (...) {
        // A failed close is logged and goes no further, so the shared future still completes
        // normally.
        logFailure(QStringLiteral("chat db not closed"), std::current_exception());
    }
}

} // namespace ravolin
