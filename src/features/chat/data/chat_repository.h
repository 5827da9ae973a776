#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/serial_queue.h"
#include "core/async/timer_factory.h"
#include "features/chat/data/call_frame_channel.h"
#include "features/chat/data/chat_enums.h"
#include "features/chat/data/chat_events.h"
#include "features/chat/data/chat_socket.h"
#include "features/chat/data/chat_store.h"
#include "features/chat/data/chats_api.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// An access token for the socket, refreshed first when there is none or it is the one
// given (the token the server refused last).
using AccessTokenSource = std::function<QCoro::Task<QString>(std::optional<QString> refusedToken)>;
// Deletes the downloaded files of the attachments with these media ids.
using ForgetFiles = std::function<QCoro::Task<>(QList<QString> mediaIds)>;

// The wait before reconnect attempt n (1, 2, 4, 8, 16 s, then 30 s).
std::chrono::milliseconds reconnectDelay(int attempt);

// The chat repository's waits; the defaults are the only values the app uses.
struct ChatRepositoryTuning {
    std::function<std::chrono::milliseconds(int attempt)> reconnectDelay = ravolin::reconnectDelay;
    // Wait for "ready" after "auth".
    std::chrono::milliseconds readyTimeout{10'000};
    // How long a typing mark lasts after the typist's latest "typing" frame.
    std::chrono::milliseconds typingTimeout{5'000};
};

// The signed-in user's chat hub. It owns the user's store (every store step runs on its
// one serial work queue, in order), the chat socket's connection loop with its back-off,
// and applies every server event to the store. Screens read rooms(), connectionState(),
// the typing lookups and roomRevision(), and hear of changes through changed(); the
// event signals carry chat errors, incoming messages and call frames.
//
// Made by chatRepositoryProvider for one signed-in user. It connects only once resume()
// is called. dispose() ends it: the socket closes, the store closes after every queued
// step, and nothing is notified any more.
class ChatRepository final : public CallFrameChannel {
    Q_OBJECT
public:
    struct Setup {
        qint64 userId = 0;
        // The user's store, once pending wipes are done and it is open.
        SharedFuture<std::shared_ptr<ChatStore>> store;
        std::shared_ptr<ChatsApi> api;
        ChatSocketConnector connect;
        AccessTokenSource accessToken;
        QUrl socketUrl;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<TimerFactory> timers;
        ForgetFiles forgetFiles;
        // The outbox folder of unsent messages' files; none in setups without files.
        FolderGetter outboxDirectory;
    };


    explicit ChatRepository(Setup setup, ChatRepositoryTuning tuning = {});
    ~ChatRepository() override;

    qint64 userId() const { return m_userId; }

    // Published state. Lookups without store access: screens may call them at every rebuild.
    const QList<ChatRoom>& rooms() const { return m_rooms; }
    ChatConnectionState connectionState() const { return m_connectionState; }
    // The global revision plus the room's own count: it rises whenever the room's
    // messages may have changed.
    qint64 roomRevision(qint64 roomId) const;
    QList<qint64> typingUsers(qint64 roomId) const;
    bool isAnyoneTyping(qint64 roomId) const;
    std::optional<qint64> openRoomId() const { return m_openRoomId; }
    bool isForeground() const { return m_foreground; }
    bool isDisposed() const { return m_disposed; }

    // Runs step on the work queue after everything queued before it; its outcome reaches
    // only this caller. A queued step never awaits another queued step.
    template <typename T>
    QCoro::Task<T> enqueue(std::function<QCoro::Task<T>()> step) {
        // A step queued while the repository ends (a frame's reload, an upload's store
        // step) never runs once it is gone: its turn may come after the repository.
        return m_lifetime.guard(m_queue.run<T>(std::move(step), m_lifetime.token()));
    }

    // Store operations, queued.
    QCoro::Task<> refreshRooms();
    QCoro::Task<std::optional<ChatRoom>> roomById(qint64 roomId);
    // The newest count sent messages in ascending seq, then the unsent ones.
    QCoro::Task<QList<ChatMessage>> loadMessages(qint64 roomId, int count);
    QCoro::Task<> storeFreshMediaLinks(ChatMessage message, QList<ChatMedia> fresh);

    // Read marks and the user's focus.
    // Moves my read pointer to the room's last message and tells the server when online.
    QCoro::Task<> markRoomRead(qint64 roomId);
    // Tells the server first; a failure there changes nothing here.
    QCoro::Task<> markAllRead();
    // The room shown on screen; a room given is marked read at once.
    void setOpenRoom(std::optional<qint64> roomId);
    // Whether the app is in front; coming to the front marks the open room read.
    void setForeground(bool inFront);

    // The "typing" frame for a room, at most one per 3 s, only while online.
    void sendTyping(qint64 roomId);

    // The connection controls. resume() starts the connection loop (and refreshes the
    // rooms of a connection that is already synced); pause() closes the socket unless a
    // call holds it.
    void resume();
    void pause();
    // Ends a back-off wait early.
    void wake();

    // CallFrameChannel.
    bool sendIfOnline(const QJsonObject& frame) override;
    void setKeepAlive(bool hold) override;
    bool isOnline() const override { return m_connectionState == ChatConnectionState::online; }

    // Ends the repository; later calls complete at once with the first call's outcome.
    // The caller keeps the repository alive until the returned future completes.
    SharedFuture<void> dispose();

signals:
    // The room list, the connection state or the typing marks changed.
    void changed();
    // Delivered on a later turn than their cause, to the listeners present then.
    void chatError(const ChatErrorEvent& event);
    void incomingMessage(const IncomingMessageEvent& event);

private:
    // Connection loop (chat_repository_connection.cpp).
    QCoro::Task<> runConnectionLoop();
    QCoro::Task<std::optional<int>> runSession(std::shared_ptr<ChatSocket> socket, QString token);
    void routeFrame(const QJsonObject& frame);
    QCoro::Task<> backOff(std::chrono::milliseconds delay);
    void startLoop();
    void endRound();
    void resetSendState();
    void setConnectionState(ChatConnectionState state);

    // Server events (chat_repository_events.cpp).
    QCoro::Task<> handleFrame(QJsonObject frame);
    QCoro::Task<> handleMessage(const std::shared_ptr<ChatStore>& store, const QJsonObject& frame, qint64 roomId);
    QCoro::Task<> handleRead(const std::shared_ptr<ChatStore>& store, const QJsonObject& frame, qint64 roomId);
    QCoro::Task<> handleError(const std::shared_ptr<ChatStore>& store, const QJsonObject& frame);
    QCoro::Task<> refetchRoom(const std::shared_ptr<ChatStore>& store, qint64 roomId);

    // Sync (chat_repository_sync.cpp).
    QCoro::Task<> onConnected(std::shared_ptr<ChatSocket> socket);
    QCoro::Task<> syncRooms(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket);
    QCoro::Task<> catchUp(const std::shared_ptr<ChatStore>& store, qint64 roomId, qint64 upTo);
    QCoro::Task<> syncDeletions(const std::shared_ptr<ChatStore>& store, qint64 roomId, std::optional<QString> since,
                                QString mark);
    QCoro::Task<> applyDeletion(const std::shared_ptr<ChatStore>& store, qint64 roomId, QString messageId);
    QCoro::Task<> resync();

    // Bodies called from inside queued steps.
    QCoro::Task<> reloadRooms(std::optional<qint64> roomId);
    // Raises the revision now and queues one reload of the room list, unless one is queued
    // and not started yet: a burst of events reads the list once.
    void scheduleRoomReload(std::optional<qint64> roomId);
    QCoro::Task<> markRoomReadBody(const std::shared_ptr<ChatStore>& store, qint64 roomId);
    void sendRead(qint64 roomId, qint64 seq);
    QCoro::Task<std::shared_ptr<ChatStore>> openStore();
    template <typename T>
    QCoro::Task<T> guarded(QCoro::Task<T> task) {
        return m_lifetime.guard(std::move(task));
    }

    void bumpRevision(std::optional<qint64> roomId);
    void notifyListeners();
    void startTyping(qint64 roomId, qint64 userId);
    void clearTyping(qint64 roomId, qint64 userId);
    void emitChatError(ChatErrorEvent event);
    void emitIncoming(IncomingMessageEvent event);
    void emitCallFrame(QJsonObject frame);
    QCoro::Task<> teardown();

    const qint64 m_userId;
    SharedFuture<std::shared_ptr<ChatStore>> m_store;
    std::shared_ptr<ChatsApi> m_api;
    ChatSocketConnector m_connect;
    AccessTokenSource m_accessToken;
    QUrl m_socketUrl;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    ForgetFiles m_forgetFiles;
    FolderGetter m_outboxDirectory;
    ChatRepositoryTuning m_tuning;

    ChatConnectionState m_connectionState = ChatConnectionState::offline;
    QList<ChatRoom> m_rooms;
    qint64 m_revision = 0;
    QHash<qint64, qint64> m_roomRevisions;
    QHash<qint64, QHash<qint64, std::shared_ptr<Timer>>> m_typing;
    QHash<qint64, QDateTime> m_typingSentAt;
    std::optional<qint64> m_openRoomId;
    bool m_foreground = true;

    // Connection flags.
    bool m_keepAlive = false;
    bool m_paused = false;
    bool m_wanted = false;
    bool m_loopRunning = false;
    bool m_disposed = false;
    int m_reconnectAttempts = 0;
    Completer<void> m_wakeSignal;
    std::shared_ptr<ChatSocket> m_sessionSocket;
    // The session socket once the sync after "ready" has finished.
    std::shared_ptr<ChatSocket> m_syncedSocket;
    // Room list reloads queued and not yet started: one reads for all of them.
    bool m_reloadQueued = false;

    SerialQueue m_queue;
    SharedFuture<void> m_disposal;
    Lifetime m_lifetime;
};

} // namespace ravolin
