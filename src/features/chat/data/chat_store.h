#pragma once

#include "core/async/lifetime.h"
#include "core/db/database.h"
#include "features/chat/data/chat_database_factory.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chat_row_codec.h"
#include "features/chat/records/chat_message.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

namespace ravolin {

// The signed-in user's open chat database with every statement of the messaging core.
// Each operation runs as one job on the database's thread; operations that read and
// then write by what they read, or write more than one statement, run in one
// transaction, so no reader ever sees half of one. Failures reach the caller. A file found
// damaged by any operation (as at open) is set aside as it is and a fresh one takes its
// place; the failure still reaches the caller, and replacedAfterDamage tells that the
// store is now empty.
class ChatStore : public QObject {
    Q_OBJECT
public:
    // The schema version of this build's chat database.
    static constexpr int kSchemaVersion = 6;

    // Without a factory a damaged file stays in place (and every operation on it fails).
    ChatStore(std::shared_ptr<Database> database, std::optional<QString> outboxFolder,
              std::shared_ptr<DatabaseFactory> factory = nullptr);

    // Opens (creating or upgrading) the user's database after deleting the other users'
    // databases of the folder. A file that a newer build wrote is renamed aside, kept,
    // and a fresh database takes its place.
    static QCoro::Task<std::shared_ptr<ChatStore>> open(ChatDatabaseFactory holder, qint64 userId,
                                                        std::optional<QString> outboxFolder);
    static void createSchema(SqlConnection& connection);
    static void upgradeSchema(SqlConnection& connection, int oldVersion);

    // Closes the database; later operations fail with DatabaseClosed.
    QCoro::Task<> close();

    // The open file: another after a damaged one was replaced.
    const std::shared_ptr<Database>& database() const { return m_database; }
    QString toStoredPath(const QString& path) const { return m_codec.toStoredPath(path); }
    QString fromStoredPath(const QString& stored) const { return m_codec.fromStoredPath(stored); }
    ChatMessage messageFromRow(const SqlRow& row) const { return m_codec.messageFromRow(row); }

    // Rooms.

    // Rooms not hidden that have a last message or an unsent message, most recently
    // active first (of equal times, the higher id first).
    QCoro::Task<QList<ChatRoom>> roomList();
    QCoro::Task<std::optional<ChatRoom>> roomById(qint64 roomId);
    // Stores a room read from the API. Sequence numbers and read pointers never move
    // back, an older last message never replaces a newer one (nor the same one a local
    // tombstone), a group I left keeps its stored name, photo and members and stays
    // hidden when hidden; any other room shows again.
    QCoro::Task<> upsertRoom(ChatRoom room);
    // What an upsert found and left, for the sync work that follows it.
    struct UpsertedRoom {
        // Whether the room was stored before, and its deletion mark then.
        bool wasStored = false;
        std::optional<QString> lastDeletedAt;
        // Whether the room stays hidden (a group I left), and my read pointer after it.
        bool hidden = false;
        qint64 myLastReadSeq = 0;
    };
    // upsertRoom for each room, in order, all in one transaction (a room list costs one
    // commit); answers what each upsert found and left.
    QCoro::Task<QList<UpsertedRoom>> upsertRooms(QList<ChatRoom> rooms);
    QCoro::Task<bool> isRoomHidden(qint64 roomId);
    // Hides the room and deletes all of its messages.
    QCoro::Task<> hideRoom(qint64 roomId);
    QCoro::Task<int> setLastDeletedAt(qint64 roomId, QString mark);
    QCoro::Task<int> setMutedUntil(qint64 roomId, std::optional<QString> until);
    // Moves my read pointer up to seq, never past the room's last seq, never down.
    QCoro::Task<int> raiseMyRead(qint64 roomId, qint64 seq);
    // Moves the other side's read pointer up to seq, never down.
    QCoro::Task<int> raisePeerRead(qint64 roomId, qint64 seq);
    // Neither overwrites nor clears a block of mine.
    QCoro::Task<int> markBlockedByThem(qint64 roomId);
    QCoro::Task<int> clearBlockedByThem(qint64 roomId);
    // Sets the block state of every direct room with that peer; a block of mine also
    // deletes the rooms' pending (not failed) messages.
    QCoro::Task<> setPeerBlocked(qint64 userId, std::optional<BlockedBy> blocked);
    // Sets "online" in the stored peer of every direct room with that peer, keeping the
    // rest of the stored text as it is.
    QCoro::Task<> setPeerOnline(qint64 userId, bool online);

    // Messages.

    // The newest count sent messages of the room in ascending seq, then all of its
    // unsent messages, oldest first.
    QCoro::Task<QList<ChatMessage>> loadMessages(qint64 roomId, int count);
    QCoro::Task<std::optional<qint64>> maxSeq(qint64 roomId);
    // The seq up to which the room's messages are known without a hole, from the first
    // page fetched on: catch-up goes on from here. None before any such page.
    QCoro::Task<std::optional<qint64>> contiguousSeq(qint64 roomId);
    // contiguousSeq of each room in one job, keyed by room; a room without one has no
    // entry. A sync about to catch up many rooms asks once instead of once a room.
    QCoro::Task<QHash<qint64, qint64>> contiguousSeqs(QList<qint64> roomIds);
    QCoro::Task<std::optional<qint64>> minSeq(qint64 roomId);
    // Stores my new message as pending and moves its room to the top. A client id that
    // is already stored fails on the unique key and stores nothing.
    QCoro::Task<> insertPending(ChatMessage message);
    // Stores a page of server messages and brings the room's last message up to date.
    // A message confirms my pending row of the same client id; a message of another
    // sender, or another message of the same sender, never overwrites a row. Every
    // message of the page is stored. A page that reaches the room's run of known messages
    // (or the room's first) extends the run to its newest.
    QCoro::Task<> storeServerMessages(qint64 roomId, QList<ChatMessage> messages);
    // A page the server answered for the seqs after the end of a room's run.
    struct RoomPage {
        qint64 roomId = 0;
        QList<ChatMessage> messages;
    };
    // storeServerMessages for each page, all in one transaction (pages that arrived
    // together cost one commit, and a failure stores none of them), room by room in
    // ascending id and each room's pages by their first seq; each room's run reaches its
    // page's newest, holes the server has included.
    QCoro::Task<> storeCatchUpPages(QList<RoomPage> pages);
    // What storing a message event did.
    struct IncomingMessage {
        enum class Outcome {
            stored,
            // The message's room is not stored: nothing was.
            roomMissing,
            // Messages before it are missing (or the room has none stored): nothing was stored.
            gap,
        };
        Outcome outcome = Outcome::stored;
        // My pending or failed row that the message confirmed, as it was before.
        std::optional<ChatMessage> confirmedUnsent;
        // Where markRead moved my read pointer to, when it moved.
        std::optional<qint64> markedReadTo;
    };
    // A message event in one transaction. When the message's room is stored and, with
    // checkGap, the message follows the room's run of known messages, stores it (only
    // one that follows the run extends it; one stored past a hole leaves the run alone): a message of
    // another user clears the room's block by them, my own (not a system one) raises my
    // read pointer to it, and markRead then moves my pointer to the room's last message.
    // Otherwise nothing is stored and the outcome says why.
    QCoro::Task<IncomingMessage> storeIncomingMessage(ChatMessage message, qint64 myUserId, bool checkGap, bool markRead);
    // Puts fresh links in place of the stored attachments of the same id.
    QCoro::Task<> updateMediaLinks(qint64 roomId, QString messageId, QList<ChatMedia> fresh);
    QCoro::Task<> replaceOutboxMedia(QString clientId, int index, OutboxMedia media);
    // Marks my pending message failed; forgetUploads clears its uploaded ids so that
    // every file is uploaded again on a retry.
    QCoro::Task<> markFailed(QString clientId, bool forgetUploads = false);
    // Makes my failed message pending again, upload failures reset.
    QCoro::Task<> retryFailed(QString clientId);
    // Deletes my unsent message and answers it, so that its files can be deleted.
    QCoro::Task<std::optional<ChatMessage>> takeUnsent(QString clientId);
    QCoro::Task<std::optional<ChatMessage>> unsentByClientId(QString clientId);
    QCoro::Task<std::optional<qint64>> pendingRoomId(QString clientId);
    QCoro::Task<int> deletePending(QString clientId);
    QCoro::Task<int> deleteRoomPending(qint64 roomId);
    // Makes a sent message a tombstone, shows it deleted in the replies that quote it
    // and in the room's last message; answers the ids of its attachments.
    QCoro::Task<QList<QString>> tombstoneMessage(qint64 roomId, QString messageId);
    // tombstoneMessage for each message, all in one transaction.
    QCoro::Task<QList<QString>> tombstoneMessages(qint64 roomId, QList<QString> messageIds);
    // Every pending message of every room, oldest first.
    QCoro::Task<QList<ChatMessage>> pendingMessages();
    // The unsent messages that own files in the outbox folder, oldest first.
    QCoro::Task<QList<ChatMessage>> unsentWithMedia();

signals:
    // A damaged file was set aside and a fresh, empty one opened: a sync fills it again.
    void replacedAfterDamage();

private:
    // Database::run and Database::transaction on the open file; a failure that shows the
    // file damaged replaces it before it reaches the caller.
    template <typename Job>
    auto runJob(Job job) -> QCoro::Task<std::invoke_result_t<Job&, SqlConnection&>> {
        const std::shared_ptr<Database> database = m_database;
        std::exception_ptr damage;
        try {
            co_return co_await m_lifetime.guard(database->run(std::move(job)));
        } catch (const DatabaseError& error) {
            if (!isDamage(error) || !m_factory) {
                throw;
            }
            damage = std::current_exception();
        }
        co_await m_lifetime.guard(replaceDamaged(database, damage));
        std::rethrow_exception(damage);
    }
    template <typename Job>
    auto runTransaction(Job job) -> QCoro::Task<std::invoke_result_t<Job&, SqlConnection&>> {
        return runJob([job = std::move(job)](SqlConnection& connection) mutable {
            return connection.transaction([&] { return job(connection); });
        });
    }
    // Whether SQLite could not read the file as a database: not one, or broken.
    static bool isDamage(const DatabaseError& error);
    // Sets the damaged file aside and opens a fresh one in its place, once however many
    // operations met the damage.
    QCoro::Task<> replaceDamaged(std::shared_ptr<Database> damaged, std::exception_ptr damage);

    std::shared_ptr<Database> m_database;
    std::shared_ptr<DatabaseFactory> m_factory;
    // The replacement of a damaged file under way, which later failures wait for.
    std::optional<SharedFuture<void>> m_replacing;
    ChatRowCodec m_codec;
    // The size of the last room list, read and written on the database's thread.
    std::shared_ptr<std::atomic<qsizetype>> m_roomListSize = std::make_shared<std::atomic<qsizetype>>(0);
    Lifetime m_lifetime;
};

// Resolves the outbox folder (going on without one, logged, when that fails) and opens
// the user's store.
QCoro::Task<std::shared_ptr<ChatStore>> openChatStore(ChatDatabaseFactory holder, qint64 userId, FolderGetter outboxFolder);

} // namespace ravolin
