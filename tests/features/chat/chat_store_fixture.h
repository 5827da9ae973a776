/*
 * Provides a chat store on a temporary SQLite file, along with builders whose ids, texts and times
 * follow from their arguments so that tests can predict them. Construction prepares the folders
 * and the database factory but opens nothing: open() must come before store(), reopen(), rows() or
 * cell(), which all use m_store. Store tasks are run to completion through runTask, so a test
 * reads as a plain sequence of steps. The builders only fill in values, and nothing reaches the
 * database until a test passes them to the store.
 */
#pragma once

#include "core/async/run_task.h"
#include "features/chat/data/chat_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ravolin::test {

// A chat store on a real SQLite file in a temporary folder, with small builders of
// rooms and messages.
class ChatStoreFixture : public ::testing::Test {
protected:
    // The user whose database is opened by default and the sender of every pendingMessage. The
    // message builders use 2 as the other sender unless told otherwise.
    static constexpr qint64 kMe = 1;

    ChatStoreFixture() {
        QDir(m_dir.path()).mkpath(QStringLiteral("databases"));
        QDir(m_dir.path()).mkpath(QStringLiteral("outbox"));
        // A local copy for the lambda to capture by value, as the factory keeps the lambda after
        // this constructor has returned.
        const QString databases = databasesFolder();
        m_holder = ChatDatabaseFactory{std::make_shared<DatabaseFactory>(),
                                       [databases]() -> QCoro::Task<QString> { co_return databases; }};
    }

    // A test may have closed the store itself, so only one that is still open is closed here,
    // while the temporary folder still exists.
    ~ChatStoreFixture() override {
        if (m_store && m_store->database()->isOpen()) {
            runTask(m_store->close());
        }
    }

    QString databasesFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("databases")); }
    QString outboxFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("outbox")); }
    QString databasePath(qint64 userId = kMe) const {
        return QDir(databasesFolder()).filePath(chatDatabaseFileName(userId));
    }

    // Replaces m_store without closing the previous store, so close that one first, as reopen()
    // does. References obtained earlier belong to the old store and must not be used afterwards.
    ChatStore& open(qint64 userId = kMe) {
        m_store = runTask(ChatStore::open(m_holder, userId, outboxFolder()));
        return *m_store;
    }
    // Closes and opens the same file again, as a restart would.
    ChatStore& reopen() {
        runTask(m_store->close());
        return open();
    }
    ChatStore& store() { return *m_store; }

    template <typename T>
    static T run(QCoro::Task<T> task) {
        return runTask(std::move(task));
    }

    // Raw rows, to see the stored texts themselves.
    QList<SqlRecord> rows(const QString& sql, QList<SqlValue> values = {}) {
        return runTask(m_store->database()->query(sql, std::move(values)));
    }
    // Returns the first column of the first row. No row gives a default SqlValue, so use rows()
    // where a missing row has to be told apart.
    SqlValue cell(const QString& sql, QList<SqlValue> values = {}) {
        const auto found = rows(sql, std::move(values));
        return found.isEmpty() ? SqlValue() : found[0].values.value(0);
    }

    // Minute n of a fixed day.
    static Timestamp at(int minute) {
        // The minute is widened before multiplying because 36 * 60'000'000 would already overflow
        // a 32-bit int. Values above 59 simply run on: at(90) is 01:30.
        return Timestamp::fromMicros((Timestamp::parse(u"2026-03-01T00:00:00Z")->micros()) + qint64(minute) * 60'000'000);
    }

    static ChatRoom directRoom(qint64 id, qint64 peerId, qint64 lastSeq = 0) {
        ChatRoom room;
        room.id = id;
        room.kind = ChatKind::direct;
        room.peer = ChatPeer{peerId, QStringLiteral("Peer %1").arg(peerId), std::nullopt, std::nullopt, false, false};
        room.myRole = MemberRole::member;
        room.lastSeq = lastSeq;
        room.updatedAt = at(0);
        return room;
    }

    // The member list is fixed and myRole is set apart from it, so a test about the user's own
    // role chooses it through the argument, nullopt included.
    static ChatRoom groupRoom(qint64 id, QString name, std::optional<MemberRole> myRole = MemberRole::member) {
        ChatRoom room;
        room.id = id;
        room.kind = ChatKind::group;
        room.name = std::move(name);
        room.members = {RoomMember{kMe, QStringLiteral("Me"), std::nullopt, MemberRole::owner, false, false},
                        RoomMember{2, QStringLiteral("Bo"), std::nullopt, MemberRole::member, false, false}};
        room.myRole = myRole;
        room.updatedAt = at(0);
        return room;
    }

    static LastMessagePreview preview(qint64 seq, int minute, qint64 sender = 2, bool deleted = false) {
        LastMessagePreview p;
        p.seq = seq;
        p.senderId = sender;
        // A deleted preview carries no text at all, not an empty string.
        p.text = deleted ? std::nullopt : std::optional<QString>(QStringLiteral("m%1").arg(seq));
        p.deleted = deleted;
        p.createdAt = at(minute);
        return p;
    }

    static ChatRoom withLast(ChatRoom room, LastMessagePreview last) {
        room.updatedAt = last.createdAt;
        // Raises lastSeq but never lowers it: a room at 10 given a preview of seq 7 stays at 10.
        // The fields of last are read before it is moved into the room.
        room.lastSeq = std::max(room.lastSeq, last.seq);
        room.lastMessage = std::move(last);
        return room;
    }

    // A message as the server sends it: id "m" + seq unless given.
    static ChatMessage serverMessage(qint64 roomId, qint64 seq, qint64 sender = 2, QString clientId = {}) {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(seq);
        m.roomId = roomId;
        m.seq = seq;
        m.senderId = sender;
        // The default client id includes the room but the message id does not: seq 1 in rooms 5
        // and 6 gives "m1" twice, but "c-5-1" and "c-6-1".
        m.clientId = clientId.isEmpty() ? QStringLiteral("c-%1-%2").arg(roomId).arg(seq) : clientId;
        m.text = QStringLiteral("text %1").arg(seq);
        // The seq doubles as the minute, so a higher seq is also a later message.
        m.createdAt = at(int(seq));
        m.status = MessageStatus::sent;
        return m;
    }

    // Leaves id and seq unset, since the server assigns them only when it accepts the message.
    static ChatMessage pendingMessage(qint64 roomId, QString clientId, int minute, QString text = QStringLiteral("hello")) {
        ChatMessage m;
        m.roomId = roomId;
        m.senderId = kMe;
        m.clientId = std::move(clientId);
        m.text = std::move(text);
        m.createdAt = at(minute);
        m.status = MessageStatus::pending;
        return m;
    }

    static ChatMedia media(QString id, ChatMediaKind kind = ChatMediaKind::image, int expiresMinute = 60) {
        ChatMedia item;
        item.id = std::move(id);
        item.kind = kind;
        // Reads item.id because the parameter id has already been moved from.
        item.url = QStringLiteral("https://media.invalid/") + item.id;
        item.name = item.id + QStringLiteral(".bin");
        item.size = 100;
        item.mime = QStringLiteral("application/octet-stream");
        item.expiresAt = at(expiresMinute);
        return item;
    }

    // Only describes a file under the outbox folder; nothing is written to disk, and the size is a
    // fixed value.
    OutboxMedia outboxFile(const QString& relative) const {
        OutboxMedia item;
        item.file.kind = ChatMediaKind::image;
        item.file.path = QDir(outboxFolder()).filePath(relative);
        item.file.mime = QStringLiteral("image/jpeg");
        item.file.size = 10;
        return item;
    }

    static QStringList clientIds(const QList<ChatMessage>& messages) {
        QStringList ids;
        for (const ChatMessage& m : messages) {
            ids << m.clientId;
        }
        return ids;
    }

    static QList<qint64> roomIds(const QList<ChatRoom>& rooms) {
        QList<qint64> ids;
        for (const ChatRoom& room : rooms) {
            ids << room.id;
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the store and the factory go before the folder
    // that holds their files is removed.
    QTemporaryDir m_dir;
    ChatDatabaseFactory m_holder;
    std::shared_ptr<ChatStore> m_store;
};

} // namespace ravolin::test

namespace ravolin {
// Records print as their text forms in failure messages.
inline void PrintTo(const ChatRoom& room, std::ostream* out) { *out << room.toString().toStdString(); }
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads must
// stay in ravolin and not move into ravolin::test.
inline void PrintTo(const ChatMessage& message, std::ostream* out) { *out << message.toString().toStdString(); }
inline void PrintTo(const LastMessagePreview& preview, std::ostream* out) { *out << preview.toString().toStdString(); }
} // namespace ravolin
