#include "core/db/sql_forms.h"
#include "core/util/kill_point.h"
#include "features/chat/data/chat_store.h"
#include "features/chat/data/chat_store_statements.h"

#include <QHash>
#include <QUuid>
#include <algorithm>
#include <limits>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// A server message written into an existing row. "deleted" in the CASE tests is the
// row's value before the update: a local tombstone stays one, and a deleted message
// arrives as one.
const QString kUpdateWithServerMessage =
    u"UPDATE messages SET id = ?, seq = ?, created_at = ?, status = 'sent', "
    "deleted = MAX(deleted, ?), "
    "text = CASE WHEN deleted = 1 OR ? = 1 THEN NULL ELSE ? END, "
    "media = CASE WHEN deleted = 1 OR ? = 1 THEN NULL ELSE ? END, "
    "kind = ?, system = ?, "
    "reply_to = CASE WHEN deleted = 1 OR ? = 1 THEN NULL ELSE ? END, "
    "mentions = CASE WHEN deleted = 1 OR ? = 1 THEN NULL ELSE ? END "
    "WHERE rowid = ?"_s;

const QString kInsertServerMessage =
    u"INSERT INTO messages (id, room_id, seq, sender_id, client_id, text, media, kind, system, reply_to, mentions, "
    "deleted, created_at, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'sent')"_s;

// Moves the end of a room's run of known messages up to a seq, never down.
const QString kExtendRun = u"UPDATE rooms SET contiguous_seq = MAX(COALESCE(contiguous_seq, 0), ?) WHERE id = ?"_s;

// The same (when a seq is given) with the room's last message, after a page that reaches it.
const QString kExtendRunAndSetLastMessage =
    u"UPDATE rooms SET contiguous_seq = CASE WHEN ?1 IS NULL THEN contiguous_seq "
    "ELSE MAX(COALESCE(contiguous_seq, 0), ?1) END, last_seq = ?2, last_message = ?3, updated_at = ?4 WHERE id = ?5"_s;

// The columns of a server message.
struct ServerRow {
    qint64 deleted;
    QString createdAt;
    SqlValue media;
    SqlValue system;
    SqlValue reply;
    SqlValue mentions;
    QString kind;

    explicit ServerRow(const ChatMessage& m)
        : deleted(m.deleted ? 1 : 0),
          createdAt(m.createdAt.toIsoString()),
          media(ChatRowCodec::sentMediaColumn(m.media)),
          system(ChatRowCodec::systemColumn(m.system)),
          reply(ChatRowCodec::replyColumn(m.replyTo)),
          mentions(ChatRowCodec::mentionsColumn(m.mentions)),
          kind(wireName(m.kind)) {}
};

void updateWithServerMessage(SqlConnection& connection, const ChatMessage& m, const ServerRow& row, qint64 rowId) {
    connection.execute(kUpdateWithServerMessage, m.id, m.seq, row.createdAt, row.deleted, row.deleted, m.text, row.deleted,
                       row.media, row.kind, row.system, row.deleted, row.reply, row.deleted, row.mentions, rowId);
}

void insertServerMessage(SqlConnection& connection, qint64 roomId, const ChatMessage& m, const ServerRow& row,
                         const QString& clientId) {
    const bool deleted = m.deleted;
    connection.execute(kInsertServerMessage, m.id, roomId, m.seq, m.senderId, clientId,
                       deleted ? SqlValue() : SqlValue(m.text), deleted ? SqlValue() : row.media, row.kind, row.system,
                       deleted ? SqlValue() : row.reply, deleted ? SqlValue() : row.mentions, row.deleted, row.createdAt);
}

// Where a server message went: whether its row is a tombstone (a row deleted here
// stays one, whatever the server says).
struct StoredServerMessage {
    bool deleted = false;
};

// Stores one server message of the room.
StoredServerMessage storeServerMessage(SqlConnection& connection, qint64 roomId, const ChatMessage& m) {
    // The row of the client id is this message's only when it is the same message: in
    // the same room, from the same sender, and either not yet sent (my pending or failed
    // row, which it confirms) or sent with the same server id. Any other row with that
    // client id belongs to another message and is left alone. The same message may also
    // stand under a key of its own (below), stored while its client id was taken; a
    // later delivery updates that row. One query looks for both.
    // A row found, with whether it is a tombstone already.
    struct Found {
        qint64 rowId;
        bool deleted;
    };
    bool clientIdTaken = false;
    std::optional<Found> sameMessage;
    std::optional<Found> earlier;
    {
        SqlQuery q = connection.query(
            u"SELECT 0 AS by_identity, rowid, room_id, sender_id, status, id, deleted FROM messages WHERE client_id = ?1 "
            "UNION ALL SELECT 1, rowid, room_id, sender_id, status, id, deleted FROM messages "
            "WHERE room_id = ?2 AND seq = ?3 AND id = ?4 AND sender_id = ?5"_s,
            m.clientId, roomId, m.seq, m.id, m.senderId);
        while (q.next()) {
            const SqlRow found = q.row();
            const Found row{found.integer("rowid"), found.integer("deleted") == 1};
            if (found.integer("by_identity") == 1) {
                if (!earlier) {
                    earlier = row;
                }
                continue;
            }
            clientIdTaken = true;
            if (found.integer("room_id") == roomId && found.integer("sender_id") == m.senderId
                && (found.text("status") != u"sent" || found.optionalText("id") == m.id)) {
                sameMessage = row;
            }
        }
    }
    const ServerRow row(m);
    if (const std::optional<Found> target = sameMessage ? sameMessage : earlier) {
        updateWithServerMessage(connection, m, row, target->rowId);
        return {target->deleted || m.deleted};
    }
    // A message whose client id another message holds (another sender's, another room's,
    // an earlier one of the sender) is kept all the same, under a key no device makes.
    const QString key = clientIdTaken ? QUuid::createUuid().toString(QUuid::WithoutBraces) : m.clientId;
    insertServerMessage(connection, roomId, m, row, key);
    return {m.deleted};
}

// The preview of a server message as its row holds it: a tombstone keeps no text and
// no attachments.
LastMessagePreview previewOf(const ChatMessage& message, bool deleted) {
    LastMessagePreview preview;
    preview.seq = message.seq.value_or(0);
    preview.senderId = message.senderId;
    preview.kind = message.kind;
    preview.system = message.system;
    if (!deleted) {
        preview.text = message.text;
        preview.media.reserve(message.media.size());
        for (const ChatMedia& item : message.media) {
            preview.media << ReplyMediaRef{item.kind, item.name};
        }
    }
    preview.deleted = deleted;
    preview.createdAt = message.createdAt;
    return preview;
}

// The outbox media of my unsent row with that client id and status, when there is one.
std::optional<QList<OutboxMedia>> unsentMedia(SqlConnection& connection, const ChatRowCodec& codec,
                                              const QString& clientId, const QString& status) {
    SqlQuery q = connection.query(u"SELECT media FROM messages WHERE client_id = ? AND status = ?"_s, clientId, status);
    if (!q.next()) {
        return std::nullopt;
    }
    return codec.outboxMediaFromColumn(q.row().optionalUtf8View("media"));
}

} // namespace

QCoro::Task<QList<ChatMessage>> ChatStore::loadMessages(qint64 roomId, int count) {
    co_return co_await runJob([codec = m_codec, roomId, count](SqlConnection& connection) {
        // One allocation for the page and the few unsent messages that follow it.
        constexpr int kUnsentRoom = 16;
        QList<ChatMessage> page;
        page.reserve(std::max(count, 0) + kUnsentRoom);
        chat_store::appendMessages(
            page, connection, codec, u"SELECT * FROM messages WHERE room_id = ? AND seq IS NOT NULL ORDER BY seq DESC LIMIT ?"_s,
            roomId, count);
        std::reverse(page.begin(), page.end());
        chat_store::appendMessages(
            page, connection, codec, u"SELECT * FROM messages WHERE room_id = ? AND seq IS NULL ORDER BY created_at, rowid"_s,
            roomId);
        return page;
    });
}

QCoro::Task<std::optional<qint64>> ChatStore::maxSeq(qint64 roomId) {
    co_return co_await runJob([roomId](SqlConnection& connection) { return chat_store::maxSeq(connection, roomId); });
}

QCoro::Task<std::optional<qint64>> ChatStore::contiguousSeq(qint64 roomId) {
    co_return co_await runJob(
        [roomId](SqlConnection& connection) { return chat_store::contiguousSeq(connection, roomId); });
}

QCoro::Task<QHash<qint64, qint64>> ChatStore::contiguousSeqs(QList<qint64> roomIds) {
    co_return co_await runTransaction([roomIds = std::move(roomIds)](SqlConnection& connection) {
        QHash<qint64, qint64> reached;
        for (const qint64 roomId : roomIds) {
            if (const std::optional<qint64> seq = chat_store::contiguousSeq(connection, roomId)) {
                reached.insert(roomId, *seq);
            }
        }
        return reached;
    });
}

QCoro::Task<std::optional<qint64>> ChatStore::minSeq(qint64 roomId) {
    co_return co_await runJob([roomId](SqlConnection& connection) {
        SqlQuery q = connection.query(u"SELECT MIN(seq) AS s FROM messages WHERE room_id = ?"_s, roomId);
        return q.next() ? q.row().optionalInteger("s") : std::nullopt;
    });
}

QCoro::Task<> ChatStore::insertPending(ChatMessage message) {
    co_await runTransaction([codec = m_codec, m = std::move(message)](SqlConnection& connection) {
        const QString createdAt = m.createdAt.toIsoString();
        connection.execute(
            u"INSERT INTO messages (room_id, sender_id, client_id, text, media, reply_to, mentions, created_at, status) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending')"_s,
            m.roomId, m.senderId, m.clientId, m.text, codec.outboxMediaColumn(m.outboxMedia),
            ChatRowCodec::replyColumn(m.replyTo), ChatRowCodec::mentionsColumn(m.mentions), createdAt);
        killPoint("chat-pending-insert");
        connection.execute(u"UPDATE rooms SET updated_at = ? WHERE id = ?"_s, createdAt, m.roomId);
    });
}

namespace chat_store {

std::optional<qint64> maxSeq(SqlConnection& connection, qint64 roomId) {
    SqlQuery q = connection.query(u"SELECT MAX(seq) AS s FROM messages WHERE room_id = ?"_s, roomId);
    return q.next() ? q.row().optionalInteger("s") : std::nullopt;
}

std::optional<qint64> contiguousSeq(SqlConnection& connection, qint64 roomId) {
    SqlQuery q = connection.query(u"SELECT contiguous_seq AS s FROM rooms WHERE id = ?"_s, roomId);
    return q.next() ? q.row().optionalInteger("s") : std::nullopt;
}

void storeServerMessages(SqlConnection& connection, const ChatRowCodec& codec, qint64 roomId,
                         const QList<ChatMessage>& messages, RunUpdate run) {
    if (messages.isEmpty()) {
        return;
    }
    const ChatMessage* newest = nullptr;
    bool newestDeleted = false;
    qint64 oldestSeq = std::numeric_limits<qint64>::max();
    for (const ChatMessage& message : messages) {
        const StoredServerMessage stored = storeServerMessage(connection, roomId, message);
        oldestSeq = std::min(oldestSeq, message.seq.value_or(0));
        if (!newest || message.seq.value_or(0) > newest->seq.value_or(0)) {
            newest = &message;
            newestDeleted = stored.deleted;
        }
    }
    const qint64 newestSeq = newest->seq.value_or(0);
    // The run's new end, when the page moves it.
    std::optional<qint64> runEnd;
    if (run == RunUpdate::follow) {
        runEnd = newestSeq;
    } else if (run == RunUpdate::join) {
        const std::optional<qint64> contiguous = contiguousSeq(connection, roomId);
        // Written as oldest - 1 <= run's end, which cannot overflow for seqs of 1 and up.
        if (!contiguous || oldestSeq - 1 <= *contiguous) {
            runEnd = newestSeq;
        }
    }
    const std::optional<chat_store::StoredRoomMarks> room = chat_store::storedRoomMarks(connection, roomId);
    if (!room || (room->previewSeq && *room->previewSeq > newestSeq)) {
        if (runEnd) {
            connection.execute(kExtendRun, *runEnd, roomId);
        }
        return;
    }
    // The preview is made from what was just written, without reading the row back; the
    // run moves in the same statement.
    connection.execute(kExtendRunAndSetLastMessage, runEnd ? SqlValue(*runEnd) : SqlValue(), std::max(room->lastSeq, newestSeq),
                       jsonText(previewOf(*newest, newestDeleted)), newest->createdAt.toIsoString(), roomId);
}

} // namespace chat_store

QCoro::Task<> ChatStore::storeServerMessages(qint64 roomId, QList<ChatMessage> messages) {
    if (messages.isEmpty()) {
        co_return;
    }
    co_await runTransaction([codec = m_codec, roomId, messages = std::move(messages)](SqlConnection& connection) {
        chat_store::storeServerMessages(connection, codec, roomId, messages, chat_store::RunUpdate::join);
    });
}

QCoro::Task<> ChatStore::storeCatchUpPages(QList<RoomPage> pages) {
    if (pages.isEmpty()) {
        co_return;
    }
    // Room by room in ascending id, each room's pages by their first seq: most of the
    // messages' indexes lead with the room, and keys added in ascending order fill the
    // index pages, where the room list's order (the newest room first, often the highest
    // id) splits them.
    std::ranges::sort(pages, {}, [](const RoomPage& page) {
        return std::pair(page.roomId, page.messages.isEmpty() ? 0 : page.messages.first().seq.value_or(0));
    });
    co_await runTransaction([codec = m_codec, pages = std::move(pages)](SqlConnection& connection) {
        for (const RoomPage& page : pages) {
            chat_store::storeServerMessages(connection, codec, page.roomId, page.messages, chat_store::RunUpdate::follow);
        }
    });
}

QCoro::Task<ChatStore::IncomingMessage> ChatStore::storeIncomingMessage(ChatMessage message, qint64 myUserId, bool checkGap,
                                                                        bool markRead) {
    co_return co_await runTransaction(
        [codec = m_codec, m = std::move(message), myUserId, checkGap, markRead](SqlConnection& connection) {
            IncomingMessage result;
            if (!chat_store::storedRoomMarks(connection, m.roomId)) {
                result.outcome = IncomingMessage::Outcome::roomMissing;
                return result;
            }
            // The run, not the newest stored seq, decides: a message stored past a hole
            // that could not be filled must not hide the hole from the next catch-up.
            const std::optional<qint64> contiguous = chat_store::contiguousSeq(connection, m.roomId);
            const qint64 seq = m.seq.value_or(0);
            // Compared as seq - 1 against the run's end, which cannot overflow for seqs of 1 and up.
            if (checkGap && (!contiguous || seq - 1 > *contiguous)) {
                result.outcome = IncomingMessage::Outcome::gap;
                return result;
            }
            const bool own = m.senderId == myUserId;
            if (own) {
                result.confirmedUnsent = chat_store::firstMessage(
                    connection, codec, u"SELECT * FROM messages WHERE client_id = ? AND status IN ('pending', 'failed')"_s,
                    m.clientId);
            }
            chat_store::storeServerMessages(connection, codec, m.roomId, {m}, chat_store::RunUpdate::keep);
            killPoint("chat-incoming-store");
            if (seq - 1 == contiguous.value_or(0)) {
                connection.execute(u"UPDATE rooms SET contiguous_seq = ? WHERE id = ?"_s, seq, m.roomId);
            }
            if (!own) {
                chat_store::clearBlockedByThem(connection, m.roomId);
            } else if (m.kind != MessageKind::system) {
                chat_store::raiseMyRead(connection, m.roomId, m.seq.value_or(0));
            }
            if (markRead) {
                const std::optional<chat_store::StoredRoomMarks> room = chat_store::storedRoomMarks(connection, m.roomId);
                if (room && room->myLastReadSeq < room->lastSeq) {
                    chat_store::raiseMyRead(connection, m.roomId, room->lastSeq);
                    result.markedReadTo = room->lastSeq;
                }
            }
            return result;
        });
}

QCoro::Task<> ChatStore::updateMediaLinks(qint64 roomId, QString messageId, QList<ChatMedia> fresh) {
    co_await runTransaction(
        [roomId, messageId = std::move(messageId), fresh = std::move(fresh)](SqlConnection& connection) {
            std::optional<QByteArray> column;
            {
                SqlQuery q = connection.query(
                    u"SELECT media FROM messages WHERE room_id = ? AND id = ? AND deleted = 0"_s, roomId, messageId);
                if (!q.next()) {
                    return;
                }
                column = q.row().optionalUtf8("media");
            }
            if (!column) {
                return;
            }
            QList<ChatMedia> media = ChatRowCodec::sentMediaFromColumn(QByteArrayView(*column));
            QHash<QString, ChatMedia> byId;
            for (const ChatMedia& item : fresh) {
                byId.insert(item.id, item);
            }
            for (ChatMedia& item : media) {
                if (const auto found = byId.constFind(item.id); found != byId.cend()) {
                    item = found.value();
                }
            }
            connection.execute(updateStatement("messages"_L1,
                                               SqlColumns().add("media"_L1, ChatRowCodec::sentMediaColumn(media)),
                                               "room_id = ? AND id = ?"_L1, {roomId, messageId}));
        });
}

QCoro::Task<> ChatStore::replaceOutboxMedia(QString clientId, int index, OutboxMedia media) {
    co_await runTransaction(
        [codec = m_codec, clientId = std::move(clientId), index, media = std::move(media)](SqlConnection& connection) {
            std::optional<QList<OutboxMedia>> list = unsentMedia(connection, codec, clientId, u"pending"_s);
            if (!list || index < 0 || index >= list->size()) {
                return;
            }
            (*list)[index] = media;
            connection.execute(updateStatement("messages"_L1, SqlColumns().add("media"_L1, codec.outboxMediaColumn(*list)),
                                               "client_id = ? AND status = 'pending'"_L1, {clientId}));
        });
}

QCoro::Task<> ChatStore::markFailed(QString clientId, bool forgetUploads) {
    co_await runTransaction(
        [codec = m_codec, clientId = std::move(clientId), forgetUploads](SqlConnection& connection) {
            std::optional<QList<OutboxMedia>> list = unsentMedia(connection, codec, clientId, u"pending"_s);
            if (!list) {
                return;
            }
            SqlColumns columns;
            columns.add("status"_L1, u"failed"_s);
            if (forgetUploads) {
                for (OutboxMedia& item : *list) {
                    item.mediaId.reset();
                    item.thumbId.reset();
                    item.failures = 0;
                }
                columns.add("media"_L1, codec.outboxMediaColumn(*list));
            }
            connection.execute(updateStatement("messages"_L1, columns, "client_id = ?"_L1, {clientId}));
        });
}

QCoro::Task<> ChatStore::retryFailed(QString clientId) {
    co_await runTransaction([codec = m_codec, clientId = std::move(clientId)](SqlConnection& connection) {
        std::optional<QList<OutboxMedia>> list = unsentMedia(connection, codec, clientId, u"failed"_s);
        if (!list) {
            return;
        }
        for (OutboxMedia& item : *list) {
            item.failures = 0;
        }
        connection.execute(updateStatement(
            "messages"_L1, SqlColumns().add("status"_L1, u"pending"_s).add("media"_L1, codec.outboxMediaColumn(*list)),
            "client_id = ?"_L1, {clientId}));
    });
}

QCoro::Task<std::optional<ChatMessage>> ChatStore::takeUnsent(QString clientId) {
    co_return co_await runTransaction([codec = m_codec, clientId = std::move(clientId)](SqlConnection& connection) {
        std::optional<ChatMessage> message = chat_store::firstMessage(
            connection, codec, u"SELECT * FROM messages WHERE client_id = ? AND status IN ('pending', 'failed')"_s, clientId);
        if (message) {
            connection.execute(u"DELETE FROM messages WHERE client_id = ?"_s, clientId);
        }
        return message;
    });
}

QCoro::Task<std::optional<ChatMessage>> ChatStore::unsentByClientId(QString clientId) {
    co_return co_await runJob([codec = m_codec, clientId = std::move(clientId)](SqlConnection& connection) {
        return chat_store::firstMessage(
            connection, codec, u"SELECT * FROM messages WHERE client_id = ? AND status IN ('pending', 'failed')"_s, clientId);
    });
}

QCoro::Task<std::optional<qint64>> ChatStore::pendingRoomId(QString clientId) {
    co_return co_await runJob([clientId = std::move(clientId)](SqlConnection& connection) -> std::optional<qint64> {
        SqlQuery q = connection.query(u"SELECT room_id FROM messages WHERE client_id = ? AND status = 'pending'"_s, clientId);
        if (!q.next()) {
            return std::nullopt;
        }
        return q.row().integer("room_id");
    });
}

QCoro::Task<int> ChatStore::deletePending(QString clientId) {
    co_return co_await runJob([clientId = std::move(clientId)](SqlConnection& connection) {
        return connection.execute(u"DELETE FROM messages WHERE client_id = ? AND status = 'pending'"_s, clientId);
    });
}

QCoro::Task<int> ChatStore::deleteRoomPending(qint64 roomId) {
    co_return co_await runJob([roomId](SqlConnection& connection) {
        return connection.execute(u"DELETE FROM messages WHERE room_id = ? AND status = 'pending'"_s, roomId);
    });
}

namespace {

// Makes a sent message a tombstone (see tombstoneMessage); answers its attachments' ids.
QList<QString> tombstone(SqlConnection& connection, qint64 roomId, const QString& messageId) {
    QList<QString> mediaIds;
    {
        SqlQuery q = connection.query(u"SELECT media, status FROM messages WHERE room_id = ? AND id = ?"_s, roomId, messageId);
        if (q.next() && q.row().text("status") == u"sent") {
            for (const ChatMedia& item : ChatRowCodec::sentMediaFromColumn(q.row().optionalUtf8View("media"))) {
                mediaIds << item.id;
            }
        }
    }
    connection.execute(u"UPDATE messages SET text = NULL, media = NULL, reply_to = NULL, mentions = NULL, "
                       "deleted = 1 WHERE room_id = ? AND id = ?"_s,
                       roomId, messageId);
    // Replies are found by the exact text their JSON begins with: compared as
    // text, so that the id (server input) is neither a pattern nor folded in case.
    // The index of quoted ids narrows the search to the replies to this id.
    const QString prefix = replyJsonPrefix(messageId);
    connection.execute("UPDATE messages SET reply_to = ?1 WHERE room_id = ?2 AND "_L1 + chat_store::kQuotedIdOfReply +
                           " = ?4 AND substr(reply_to, 1, length(?3)) = ?3"_L1,
                       jsonText(ReplyPreview{messageId, std::nullopt, std::nullopt, {}, true}), roomId, prefix,
                       chat_store::quotedIdKey(prefix));

    const std::optional<LastMessagePreview> last = chat_store::lastMessageOf(connection, roomId);
    std::optional<qint64> seq;
    bool found = false;
    {
        SqlQuery q = connection.query(u"SELECT seq FROM messages WHERE room_id = ? AND id = ?"_s, roomId, messageId);
        if (q.next()) {
            found = true;
            seq = q.row().optionalInteger("seq");
        }
    }
    if (found && last && seq == last->seq) {
        LastMessagePreview preview;
        preview.seq = last->seq;
        preview.senderId = last->senderId;
        preview.createdAt = last->createdAt;
        preview.kind = MessageKind::text;
        preview.deleted = true;
        connection.execute(u"UPDATE rooms SET last_message = ? WHERE id = ?"_s, jsonText(preview), roomId);
    }
    return mediaIds;
}

} // namespace

QCoro::Task<QList<QString>> ChatStore::tombstoneMessage(qint64 roomId, QString messageId) {
    co_return co_await runTransaction(
        [roomId, messageId = std::move(messageId)](SqlConnection& connection) {
            return tombstone(connection, roomId, messageId);
        });
}

QCoro::Task<QList<QString>> ChatStore::tombstoneMessages(qint64 roomId, QList<QString> messageIds) {
    co_return co_await runTransaction(
        [roomId, messageIds = std::move(messageIds)](SqlConnection& connection) {
            QList<QString> mediaIds;
            for (const QString& messageId : messageIds) {
                mediaIds << tombstone(connection, roomId, messageId);
            }
            return mediaIds;
        });
}

QCoro::Task<QList<ChatMessage>> ChatStore::pendingMessages() {
    co_return co_await runJob([codec = m_codec](SqlConnection& connection) {
        return chat_store::messages(connection, codec,
                                    u"SELECT * FROM messages WHERE status = 'pending' ORDER BY created_at, rowid"_s);
    });
}

QCoro::Task<QList<ChatMessage>> ChatStore::unsentWithMedia() {
    co_return co_await runJob([codec = m_codec](SqlConnection& connection) {
        return chat_store::messages(
            connection, codec,
            u"SELECT * FROM messages WHERE status IN ('pending', 'failed') AND media IS NOT NULL ORDER BY created_at, rowid"_s);
    });
}

} // namespace ravolin
