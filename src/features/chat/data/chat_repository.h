#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/serial_queue.h"
#include "core/async/timer_factory.h"
#include "core/util/fetch_throttle.h"
#include "features/chat/data/call_frame_channel.h"
#include "features/chat/data/chat_events.h"
#include "features/chat/data/chat_socket.h"
#include "features/chat/data/chat_store.h"
#include "features/chat/data/chats_api.h"
#include "features/chat/data/dropped_frame_log.h"
#include "features/chat/records/chat_enums.h"
#include "features/chat/records/prepared_attachment.h"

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

class MediaUploader;
class OutboxHolds;

// The wait before reconnect attempt n (1, 2, 4, 8, 16 s, then 30 s).
std::chrono::milliseconds reconnectDelay(int attempt);

// The chat repository's waits; the defaults are the only values the app uses.
struct ChatRepositoryTuning {
    std::function<std::chrono::milliseconds(int attempt)> reconnectDelay = ravolin::reconnectDelay;
    // Wait for "ready" after "auth".
    std::chrono::milliseconds readyTimeout{10'000};
    // How long a typing mark lasts after the typist's latest "typing" frame.
    std::chrono::milliseconds typingTimeout{5'000};
    // Least time between two "send" frames.
    std::chrono::milliseconds sendSpacing{125};
    // Resend delay after "RATE_LIMITED".
    std::chrono::milliseconds rateLimitDelay{1'000};
    // First resend delay after "SEND_FAILED"; it doubles with each one that follows.
    std::chrono::milliseconds sendRetryBase{5'000};
    // How long a sent message waits for its confirmation before it goes again.
    std::chrono::milliseconds ackTimeout{10'000};
    // First upload retry delay after a network failure; it doubles with each one that follows.
    std::chrono::milliseconds uploadRetryBase{5'000};
};

// A pause of every upload: until when, and why. Long holds (a quota, full storage, or
// more than a minute) are shown to the user.
struct UploadHold {
    QDateTime until;
    bool quota = false;
    bool storageFull = false;
    bool shown = false;

    bool operator==(const UploadHold&) const = default;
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
        // Uploads attachments; without one no upload runs.
        std::shared_ptr<MediaUploader> uploader;
        // Outbox files that composers and recorders still hold: the sweep keeps them.
        std::shared_ptr<OutboxHolds> outboxHolds;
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
    // How far the attachments of an unsent message are uploaded, 0 to 1; none when no
    // upload of it has reported yet.
    std::optional<double> uploadProgress(const QString& clientId) const;
    // The pause of the uploads now, if any.
    std::optional<UploadHold> uploadHold() const;
    // An upload loop runs now (it has files to upload, or is about to find none).
    bool isUploading() const { return m_uploadRunning; }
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
    // Fetches the room's page before its oldest stored message; answers whether older
    // messages came. Only its store steps are queued.
    QCoro::Task<bool> loadOlder(qint64 roomId);

    // Sending (chat_repository_send.cpp). Stores the message as pending (its files stay
    // in the outbox until it is confirmed) and lets the send queue and the upload pump
    // take it. Trimmed text that is empty without attachments does nothing. Fails with
    // ArgumentError (too many attachments, a file with others, a voice message with
    // anything else or without its 64-bar waveform), MessageTooLong, or the store's error.
    QCoro::Task<> sendMessage(qint64 roomId, QString text, QList<PreparedAttachment> attachments,
                              std::optional<ChatMessage> replyTo = std::nullopt, QList<qint64> mentions = {});
    // Makes a failed message pending again (uploaded files kept) and sends it.
    QCoro::Task<> retryMessage(QString clientId);
    // Deletes a pending or failed message with its outbox files; its upload stops.
    QCoro::Task<> discardMessage(QString clientId);

    // Media links (chat_repository_media_links.cpp). Each answers the message with fresh
    // links, or none when nothing was fetched; failures are logged, never raised.
    QCoro::Task<std::optional<ChatMessage>> refreshMediaLinks(ChatMessage message);
    // At most one fetch per message every 300 s, a failed one included.
    QCoro::Task<std::optional<ChatMessage>> refreshMediaLinksThrottled(ChatMessage message);
    // The message, with fresh links when its earliest link expires within 60 s.
    QCoro::Task<ChatMessage> ensureFreshMediaLinks(ChatMessage message);

    // Room operations (chat_repository_rooms.cpp). The request runs outside the work
    // queue and its failure (an ApiError) reaches the caller with nothing changed here.
    // Once the server has applied an operation it counts as done: a failure of the local
    // store step after it is logged, and the next sync repairs the store.
    //
    // Runs call, then stores its room and catches up its messages; answers the room as
    // stored, or the API's room when none is.
    QCoro::Task<ChatRoom> applyRoomFromApi(std::function<QCoro::Task<ChatRoom>()> call);
    // Answers the API's room.
    QCoro::Task<ChatRoom> openDirectChat(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<ChatRoom> createGroup(QString name, QList<qint64> memberIds, std::optional<QString> avatarId,
                                      CancelToken cancelToken);
    QCoro::Task<ChatRoom> renameGroup(qint64 roomId, QString name, CancelToken cancelToken);
    QCoro::Task<ChatRoom> setGroupAvatar(qint64 roomId, std::optional<QString> avatarId, CancelToken cancelToken);
    QCoro::Task<ChatRoom> addMembers(qint64 roomId, QList<qint64> userIds, CancelToken cancelToken);
    QCoro::Task<ChatRoom> removeMember(qint64 roomId, qint64 userId, CancelToken cancelToken);
    QCoro::Task<ChatRoom> setAdmin(qint64 roomId, qint64 userId, bool grant, CancelToken cancelToken);
    // The room's pending messages are deleted before the returned room is stored.
    QCoro::Task<ChatRoom> leaveGroup(qint64 roomId, CancelToken cancelToken);
    // Hides a group I am no longer a member of and deletes its messages; any other room
    // stays as it is.
    QCoro::Task<> removeLeftGroup(qint64 roomId);
    // until: "8h", "1w", "forever", or none to unmute.
    QCoro::Task<> setMute(qint64 roomId, std::optional<QString> until, CancelToken cancelToken);
    // Deletes the message for everyone; here it becomes a tombstone at once.
    QCoro::Task<> deleteMessage(qint64 roomId, QString messageId, CancelToken cancelToken);
    QCoro::Task<QList<MessageRead>> fetchMessageReads(qint64 roomId, QString messageId, CancelToken cancelToken);
    // Records a block in every stored direct room with that peer; a block of mine also
    // deletes those rooms' pending messages.
    QCoro::Task<> setPeerBlocked(qint64 userId, std::optional<BlockedBy> blocked);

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
    void routeFrame(const QJsonObject& frame, std::shared_ptr<ChatSocket> socket);
    QCoro::Task<> backOff(std::chrono::milliseconds delay);
    void startLoop();
    void endRound();
    void resetSendState();
    void setConnectionState(ChatConnectionState state);

    // Server events (chat_repository_events.cpp).
    QCoro::Task<> handleFrame(std::shared_ptr<ChatSocket> socket, QJsonObject frame);
    QCoro::Task<> handleMessage(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket,
                                const QJsonObject& frame, qint64 roomId);
    QCoro::Task<> handleRead(const std::shared_ptr<ChatStore>& store, const QJsonObject& frame, qint64 roomId);
    QCoro::Task<> handleError(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket,
                              const QJsonObject& frame);
    QCoro::Task<> refetchRoom(const std::shared_ptr<ChatStore>& store, qint64 roomId);

    // Sync (chat_repository_sync.cpp).
    QCoro::Task<> onConnected(std::shared_ptr<ChatSocket> socket);
    QCoro::Task<> syncRooms(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket);
    QCoro::Task<> catchUp(const std::shared_ptr<ChatStore>& store, qint64 roomId, qint64 upTo);
    // catchUp from the room's newest stored seq read before, the first page's request
    // already travelling when one is given, the pages after it asked for ahead. The pages
    // received join held, which is stored (storeHeldPages) before every wait for a page
    // that has not come yet, so that pages that arrived together are stored in one
    // transaction.
    QCoro::Task<> catchUpFrom(const std::shared_ptr<ChatStore>& store, qint64 roomId, qint64 upTo, std::optional<qint64> newest,
                              std::optional<SharedFuture<QList<ChatMessage>>> firstPage, QList<ChatStore::RoomPage>& held);
    // Stores the pages held, in one transaction, and empties the list.
    QCoro::Task<> storeHeldPages(const std::shared_ptr<ChatStore>& store, QList<ChatStore::RoomPage>& held);
    // The request of the catch-up page after seq.
    SharedFuture<QList<ChatMessage>> requestPageAfter(qint64 roomId, qint64 seq);
    QCoro::Task<> syncDeletions(const std::shared_ptr<ChatStore>& store, qint64 roomId, std::optional<QString> since,
                                QString mark);
    QCoro::Task<> applyDeletion(const std::shared_ptr<ChatStore>& store, qint64 roomId, QString messageId);
    QCoro::Task<> applyDeletions(const std::shared_ptr<ChatStore>& store, qint64 roomId, QList<QString> messageIds);
    QCoro::Task<> forgetDownloads(QList<QString> mediaIds);
    QCoro::Task<> resync();
    // Once the store is open: a damaged file the store replaced by an empty one is filled
    // again by a sync (or the next connection's, while offline), and the lists re-read.
    QCoro::Task<> watchForFreshStore();
    void refillFreshStore();

    // Send queue (chat_repository_send.cpp). sendNextPending runs only inside queued steps; it
    // takes the socket by value, since a member passed to it may change while it waits.
    QCoro::Task<> sendNextPending(const std::shared_ptr<ChatStore>& store, std::shared_ptr<ChatSocket> socket);
    void scheduleSend(std::shared_ptr<ChatSocket> socket, std::chrono::milliseconds delay);
    void clearInFlight();
    // The reactions of the queue to the server's answer for the message in flight.
    QCoro::Task<> confirmInFlight(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket);
    QCoro::Task<> dropInFlight(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<ChatSocket>& socket,
                               const QString& clientId);
    void resendAfterRefusal(const std::shared_ptr<ChatSocket>& socket, const QString& code);
    // Deletes outbox files without waiting; a failure is logged.
    void deleteOutboxFilesLater(QStringList paths);

    // Upload pump and outbox sweep (chat_repository_uploads.cpp).
    struct NextUpload;
    void pumpUploads(bool force = false);
    QCoro::Task<> runUploads();
    QCoro::Task<std::optional<NextUpload>> nextUpload();
    // Answers whether the loop goes on with the next file.
    QCoro::Task<bool> handleUploadFailure(const NextUpload& next, std::exception_ptr failure);
    QCoro::Task<> storeUploadedId(NextUpload next, QString mediaId);
    QCoro::Task<> failForMissingFiles(ChatMessage message);
    QCoro::Task<> refuseUpload(ChatMessage message, QString code);
    QCoro::Task<bool> countUploadFailure(NextUpload next, bool report);
    void holdUploads(std::optional<std::chrono::seconds> retryAfter, std::optional<std::chrono::milliseconds> fallback,
                     bool quota, bool storageFull, bool report);
    void scheduleUploadRetry();
    void reportUploadProgress(const ChatMessage& message, qint64 sent);
    void forgetUploadProgress(const QString& clientId);
    void cancelUploads(const QString& reason);
    QCoro::Task<> sweepOutbox();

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

    // Room operations' store steps (chat_repository_rooms.cpp).
    QCoro::Task<ChatRoom> storeRoomFromApi(ChatRoom room, bool answerStored);
    // The request of leaveGroup and the deletion of the room's pending messages.
    QCoro::Task<ChatRoom> leaveGroupRequest(qint64 roomId, CancelToken cancelToken);
    // Runs a queued store step of an operation the server has applied: its failure is
    // logged, since the next sync repairs the store.
    QCoro::Task<> afterServerApplied(QString failureLine, std::function<QCoro::Task<>(std::shared_ptr<ChatStore>)> step);

    // A one-shot timer whose action runs on a later turn than the timer's own callback,
    // and never once the repository is gone.
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> action);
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
    std::shared_ptr<MediaUploader> m_uploader;
    std::shared_ptr<OutboxHolds> m_outboxHolds;
    ChatRepositoryTuning m_tuning;
    DroppedFrameLog m_droppedFrames;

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

    // Send queue.
    std::optional<QString> m_inFlightClientId;
    std::optional<QDateTime> m_lastSendAt;
    std::unique_ptr<Timer> m_sendTimer;
    std::unique_ptr<Timer> m_ackTimer;
    // "SEND_FAILED" answers since the last confirmation or the end of the last connection.
    int m_sendFailures = 0;

    // Upload pump.
    bool m_uploadRunning = false;
    bool m_uploadRerun = false;
    std::optional<CancelToken> m_uploadCancel;
    std::optional<QString> m_uploadClientId;
    // Shared by the network retry and the hold.
    std::unique_ptr<Timer> m_uploadTimer;
    int m_uploadNetworkFailures = 0;
    int m_holdCount = 0;
    std::optional<UploadHold> m_hold;
    // The hold's length came from the server's retry-after.
    bool m_holdFromServer = false;
    QHash<QString, double> m_uploadProgress;
    std::optional<SharedFuture<void>> m_sweepRunning;

    // The throttled fetches of media links, by message id: one per message in five minutes.
    FetchThrottle m_mediaLinksFetches{std::chrono::minutes(5)};

    SerialQueue m_queue;
    SharedFuture<void> m_disposal;
    Lifetime m_lifetime;
};

} // namespace ravolin
