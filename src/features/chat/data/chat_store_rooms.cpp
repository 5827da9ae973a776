/*
 * Reads and writes rows of the rooms table: the room list, upserts, hiding, read marks, mute and
 * block state, and the stored peer's online flag. The store's coroutines hand a lambda to runJob
 * or runTransaction, and the lambda does its SQL on the connection it receives, partly through
 * free functions that take a connection and can be called inside a larger job. Work that needs
 * several statements goes through runTransaction, single statements through runJob. An upsert
 * first reads the room's stored marks and then merges the incoming room with them, so that read
 * positions and the last message do not move backwards.
 */
#include "core/db/sql_forms.h"
#include "core/json/json_object_reader.h"
#include "features/chat/data/chat_store.h"
#include "features/chat/data/chat_store_statements.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace chat_store {

// For {"id":"a1","text":"hi"} the closing quote is found at 9, so two characters from 7 are
// returned: a1. With no closing quote, the length -1 makes mid return all the rest. The prefix
// itself is not checked, so the input must start with exactly those seven characters.
QString quotedIdKey(const QString& replyPrefix) {
    // As kQuotedIdOfReply cuts it: after {"id":" up to the next quote.
    constexpr qsizetype kIdStart = 7;
    const qsizetype end = replyPrefix.indexOf(u'"', kIdStart);
    return replyPrefix.mid(kIdStart, end < 0 ? -1 : end - kIdStart);
}

namespace {

// The columns StoredRoomMarks are read from, after the room's id.
constexpr QLatin1StringView kMarkColumns{
    "id, last_seq, my_last_read_seq, peer_last_read_seq, hidden, last_deleted_at, last_message"};

// A NULL last_message leaves previewSeq unset, which takesLastMessage reads as "nothing stored to
// compare with". The row must carry the columns of kMarkColumns.
StoredRoomMarks marksOfRow(const SqlRow& row) {
    StoredRoomMarks marks;
    marks.lastSeq = row.integer("last_seq");
    marks.myLastReadSeq = row.integer("my_last_read_seq");
    marks.peerLastReadSeq = row.integer("peer_last_read_seq");
    marks.hidden = row.integer("hidden") == 1;
    marks.lastDeletedAt = row.optionalText("last_deleted_at");
    if (const auto preview = row.optionalUtf8View("last_message")) {
        // One tape per thread is loaded again for each row instead of being built anew; the marks
        // take plain values out of it, so the next load does not disturb them.
        thread_local JsonTape tape;
        tape.load(*preview);
        const JsonObjectReader in(jsonToObject(tape.root(), "last_message"_L1));
        marks.previewSeq = in.requiredInt("seq"_L1);
        marks.previewDeleted = in.flag("deleted"_L1);
    }
    return marks;
}

} // namespace

std::optional<StoredRoomMarks> storedRoomMarks(SqlConnection& connection, qint64 roomId) {
    static const QString sql = "SELECT "_L1 + kMarkColumns + " FROM rooms WHERE id = ?"_L1;
    SqlQuery q = connection.query(sql, roomId);
    if (!q.next()) {
        return std::nullopt;
    }
    return marksOfRow(q.row());
}

// The ids travel as one JSON array in a single parameter, so the statement text is the same for
// any number of them: 3 and 17 become [3,17], and an empty list becomes [], which matches no row.
// An id without a row is simply absent from the result, and a repeated id does no harm inside IN.
QHash<qint64, StoredRoomMarks> storedRoomMarks(SqlConnection& connection, const QList<qint64>& roomIds) {
    static const QString sql = "SELECT "_L1 + kMarkColumns + " FROM rooms WHERE id IN (SELECT value FROM json_each(?))"_L1;
    QString idList;
    // Eight characters per id is only a reservation; longer ids still fit because the string
    // grows.
    idList.reserve(roomIds.size() * 8 + 2);
    idList += u'[';
    for (const qint64 id : roomIds) {
        // A size above 1 means an id already follows the opening bracket, so a comma is due.
        if (idList.size() > 1) {
            idList += u',';
        }
        idList += QString::number(id);
    }
    idList += u']';
    QHash<qint64, StoredRoomMarks> marks;
    marks.reserve(roomIds.size());
    SqlQuery q = connection.query(sql, idList);
    while (q.next()) {
        const SqlRow row = q.row();
        marks.insert(row.integer("id"), marksOfRow(row));
    }
    return marks;
}

std::optional<ChatRoom> roomById(SqlConnection& connection, qint64 roomId) {
    SqlQuery q = connection.query(u"SELECT * FROM rooms WHERE id = ?"_s, roomId);
    if (!q.next()) {
        return std::nullopt;
    }
    return ChatRoom::fromRow(q.row());
}

// An empty result means either that the room has no row or that its last_message is NULL; the
// caller cannot tell which.
std::optional<LastMessagePreview> lastMessageOf(SqlConnection& connection, qint64 roomId) {
    SqlQuery q = connection.query(u"SELECT last_message FROM rooms WHERE id = ?"_s, roomId);
    if (!q.next()) {
        return std::nullopt;
    }
    const auto text = q.row().optionalUtf8View("last_message");
    if (!text) {
        return std::nullopt;
    }
    thread_local JsonTape tape;
    tape.load(*text);
    return LastMessagePreview::fromJson(jsonToObject(tape.root(), "last_message"_L1));
}

// The mark only rises, and not past the room's last_seq. With a stored mark of 5 and last_seq 9,
// seq 12 gives 9 and seq 3 leaves 5.
int raiseMyRead(SqlConnection& connection, qint64 roomId, qint64 seq) {
    return connection.execute(u"UPDATE rooms SET my_last_read_seq = MAX(my_last_read_seq, MIN(?, last_seq)) WHERE id = ?"_s,
                              seq, roomId);
}

// The condition on 'them' leaves any other stored block as it is, so a block of my own survives.
int clearBlockedByThem(SqlConnection& connection, qint64 roomId) {
    return connection.execute(u"UPDATE rooms SET blocked = NULL WHERE id = ? AND blocked = 'them'"_s, roomId);
}

} // namespace chat_store

namespace {

// Whether the upsert takes the incoming last message: never an older one, and not the
// same one over a local tombstone.
bool takesLastMessage(const ChatRoom& incoming, const chat_store::StoredRoomMarks& stored) {
    if (!incoming.lastMessage) {
        return false;
    }
    if (!stored.previewSeq) {
        return true;
    }
    // With 8 stored, an incoming 9 is taken and a 7 is refused.
    if (incoming.lastMessage->seq != *stored.previewSeq) {
        return incoming.lastMessage->seq > *stored.previewSeq;
    }
    // For an equal seq the incoming copy wins, so changed content of the same message gets stored,
    // unless the stored preview is marked deleted: taking it then would undo the deletion.
    return !stored.previewDeleted;
}

SqlValue blockedColumn(const std::optional<BlockedBy>& blocked) {
    return blocked ? SqlValue(wireName(*blocked)) : SqlValue();
}

SqlValue lastMessageColumn(const std::optional<LastMessagePreview>& preview) {
    return preview ? SqlValue(jsonText(*preview)) : SqlValue();
}

// Whether a JSON id is the number id (5 and 5.0 alike).
bool isSameId(const JsonTapeValue& value, qint64 id) {
    if (!value.isDouble()) {
        return false;
    }
    // 0 is both the fallback given to toInteger and a possible id, so a result of 0 is settled by
    // the double: for id 0, a value of 0 matches, while one that merely fell back to 0 does not.
    const qint64 exact = value.toInteger(0);
    return exact != 0 ? exact == id : id == 0 && value.toDouble() == 0.0;
}

// The ids (and stored peer texts) of the direct rooms whose stored peer is that user,
// found by the index of peer ids; only those rows' texts are read again.
QList<std::pair<qint64, QByteArray>> roomsWithPeer(SqlConnection& connection, qint64 userId) {
    // The rows are gathered in full before they are returned, so callers do not update rooms while
    // this SELECT is still stepping through it.
    QList<std::pair<qint64, QByteArray>> rooms;
    SqlQuery q = connection.query("SELECT id, peer FROM rooms WHERE "_L1 + chat_store::kPeerIdOfRoom + " = ?"_L1, userId);
    JsonTape peer;
    while (q.next()) {
        const SqlRow row = q.row();
        // A NULL peer is read as the JSON text null, so one isNull check skips both cases.
        const QByteArray text = row.optionalUtf8("peer").value_or(QByteArray("null"));
        peer.load(text);
        if (peer.root().isNull()) {
            continue;
        }
        // The match made in SQL is checked again on the JSON itself, where isSameId accepts only a
        // number.
        if (isSameId(jsonToObject(peer.root(), "peer"_L1).value("id"_L1), userId)) {
            rooms.emplace_back(row.integer("id"), text);
        }
    }
    return rooms;
}

// A statement text made for one list of columns, made again when the columns differ, so
// that values are never bound against a text of other columns.
struct ColumnsText {
    std::vector<QLatin1StringView> columns;
    QString sql;
};

// Calls make only when the slot is empty or its column names differ in number, spelling or order.
// Values are not compared, since they are bound anew for each run. The returned reference points
// into the slot and changes when that slot is rebuilt.
template <typename Make>
const QString& textFor(ColumnsText& slot, const SqlColumns& columns, Make make) {
    const auto& entries = columns.entries();
    const bool same = std::equal(slot.columns.begin(), slot.columns.end(), entries.begin(), entries.end(),
                                 [](QLatin1StringView kept, const auto& entry) { return kept == entry.first; });
    if (!same || slot.sql.isEmpty()) {
        slot.columns.clear();
        for (const auto& [column, value] : entries) {
            // The slot keeps views, not copies, so column names must outlive it, as string
            // literals do.
            slot.columns.push_back(column);
        }
        slot.sql = make();
    }
    return slot.sql;
}

// The texts of the rooms' insert and updates, kept per database thread: an update's
// columns depend on whether I left the group (its name, avatar and members stay as
// stored) and whether it takes the last message, one slot for each.
struct RoomWriteTexts {
    ColumnsText insert;
    std::array<ColumnsText, 4> updates;

    // Gives each pair of flags its own slot: neither is 0, takesLast alone 1, left alone 2, both
    // 3. Rooms of different kinds in one batch therefore do not keep replacing each other's text.
    ColumnsText& update(bool left, bool takesLast) { return updates[std::size_t(left) * 2 + std::size_t(takesLast)]; }
};

// Binds the columns' values in order (and the room's id after them for an update) and runs sql.
void writeRoomRow(SqlConnection& connection, const QString& sql, const SqlColumns& columns, std::optional<qint64> id) {
    SqlQuery q = connection.prepare(sql);
    // Placeholders are numbered from 1, hence the increment before each bind. With two columns the
    // values take 1 and 2 and the id takes 3, which fits a WHERE placed after the SET list.
    int index = 0;
    for (const auto& [column, value] : columns.entries()) {
        q.bind(++index, value);
    }
    if (id) {
        q.bind(++index, *id);
    }
    q.execute();
}

// Inserts the room when stored is empty and otherwise merges it into the row. The maxima are
// computed here and not in SQL, so stored must be the row's state at this moment; stale marks
// could lower a newer value. The result tells whether the row existed, its earlier
// last_deleted_at, whether this is a left group that was hidden, and my read mark as written.
ChatStore::UpsertedRoom upsertOne(SqlConnection& connection, const ChatRoom& room,
                                  const std::optional<chat_store::StoredRoomMarks>& stored) {
    thread_local RoomWriteTexts texts;
    if (!stored) {
        SqlColumns columns;
        columns.add("id"_L1, room.id);
        const SqlColumns own = room.toRowColumns();
        for (const auto& [column, value] : own.entries()) {
            columns.add(column, value);
        }
        columns.add("last_seq"_L1, room.lastSeq)
            .add("my_last_read_seq"_L1, room.myLastReadSeq)
            .add("peer_last_read_seq"_L1, room.peerLastReadSeq)
            .add("last_message"_L1, lastMessageColumn(room.lastMessage))
            .add("updated_at"_L1, room.updatedAt.toIsoString())
            .add("blocked"_L1, blockedColumn(room.blocked));
        writeRoomRow(connection, textFor(texts.insert, columns, [&] { return insertSql("rooms"_L1, columns); }), columns,
                     std::nullopt);
        return {false, std::nullopt, false, room.myLastReadSeq};
    }
    const bool left = room.isLeftGroup();
    SqlColumns columns = room.toRowColumns(left);
    if (!left) {
        columns.add("hidden"_L1, 0);
    }
    // The stored mark may be ahead of the incoming room: with 12 stored and 9 incoming, 12 stays,
    // so read messages do not turn unread.
    const qint64 myLastReadSeq = std::max(room.myLastReadSeq, stored->myLastReadSeq);
    columns.add("blocked"_L1, blockedColumn(room.blocked))
        .add("last_seq"_L1, std::max(room.lastSeq, stored->lastSeq))
        .add("my_last_read_seq"_L1, myLastReadSeq)
        .add("peer_last_read_seq"_L1, std::max(room.peerLastReadSeq, stored->peerLastReadSeq));
    const bool takesLast = takesLastMessage(room, *stored);
    // Both columns move together, because roomList sorts by updated_at. When the message is
    // refused they are left out of the statement and the row keeps its old pair.
    if (takesLast) {
        columns.add("last_message"_L1, lastMessageColumn(room.lastMessage))
            .add("updated_at"_L1, room.updatedAt.toIsoString());
    }
    writeRoomRow(connection,
                 textFor(texts.update(left, takesLast), columns, [&] { return updateIfChangedSql("rooms"_L1, columns, "id = ?"_L1); }),
                 columns, room.id);
    return {true, stored->lastDeletedAt, left && stored->hidden, myLastReadSeq};
}

// Upserts the rooms in order, with the stored marks of all of them read in one statement.
QList<ChatStore::UpsertedRoom> upsertAll(SqlConnection& connection, const QList<ChatRoom>& rooms) {
    QList<qint64> ids;
    ids.reserve(rooms.size());
    for (const ChatRoom& room : rooms) {
        ids << room.id;
    }
    const QHash<qint64, chat_store::StoredRoomMarks> marks = chat_store::storedRoomMarks(connection, ids);
    // A room listed twice is compared the second time with what the first upsert wrote.
    QSet<qint64> written;
    written.reserve(rooms.size());
    QList<ChatStore::UpsertedRoom> results;
    results.reserve(rooms.size());
    for (const ChatRoom& room : rooms) {
        std::optional<chat_store::StoredRoomMarks> stored;
        // The marks read up front no longer hold for a repeated id. If last_seq was 10 and the
        // first entry wrote 15, a second entry with 12 must meet 15, or the maximum would come out
        // as 12. A new room listed twice is likewise found here and updated, not inserted again.
        if (written.contains(room.id)) {
            stored = chat_store::storedRoomMarks(connection, room.id);
        } else if (const auto found = marks.constFind(room.id); found != marks.cend()) {
            stored = *found;
        }
        written.insert(room.id);
        results << upsertOne(connection, room, stored);
    }
    return results;
}

} // namespace

// Lists visible rooms that have a last message or at least one pending or failed message, so an
// empty room stays out until something is written in it. Equal updated_at values are ordered by
// id, which keeps the order stable.
QCoro::Task<QList<ChatRoom>> ChatStore::roomList() {
    co_return co_await runJob([sizeHint = m_roomListSize](SqlConnection& connection) {
        QList<ChatRoom> rooms;
        // The list is read after every change: its last size spares the growth steps.
        rooms.reserve(sizeHint->load(std::memory_order_relaxed));
        SqlQuery q = connection.query(
            u"SELECT * FROM rooms r WHERE r.hidden = 0 AND (r.last_message IS NOT NULL OR EXISTS "
            "(SELECT 1 FROM messages m WHERE m.room_id = r.id AND m.status IN ('pending', 'failed'))) "
            "ORDER BY r.updated_at DESC, r.id DESC"_s);
        while (q.next()) {
            rooms.emplace_back(ChatRoom::fromRow(q.row()));
        }
        // Relaxed order is enough: the number only sizes a reservation, so a stale one costs some
        // regrowth or spare room, not a wrong list.
        sizeHint->store(rooms.size(), std::memory_order_relaxed);
        return rooms;
    });
}

QCoro::Task<std::optional<ChatRoom>> ChatStore::roomById(qint64 roomId) {
    co_return co_await runJob(
        [roomId](SqlConnection& connection) { return chat_store::roomById(connection, roomId); });
}

QCoro::Task<> ChatStore::upsertRoom(ChatRoom room) {
    // The marks are read inside the same transaction as the write that depends on them.
    co_await runTransaction([room = std::move(room)](SqlConnection& connection) {
        upsertOne(connection, room, chat_store::storedRoomMarks(connection, room.id));
    });
}

QCoro::Task<QList<ChatStore::UpsertedRoom>> ChatStore::upsertRooms(QList<ChatRoom> rooms) {
    co_return co_await runTransaction(
        [rooms = std::move(rooms)](SqlConnection& connection) { return upsertAll(connection, rooms); });
}

QCoro::Task<bool> ChatStore::isRoomHidden(qint64 roomId) {
    co_return co_await runJob([roomId](SqlConnection& connection) {
        SqlQuery q = connection.query(u"SELECT hidden FROM rooms WHERE id = ?"_s, roomId);
        // A room without a row counts as not hidden.
        return q.next() && q.row().integer("hidden") == 1;
    });
}

// The row itself stays, so its read marks and last_deleted_at are still there for a later upsert
// to compare with. One transaction keeps the flag and the deletion of the messages together.
QCoro::Task<> ChatStore::hideRoom(qint64 roomId) {
    co_await runTransaction([roomId](SqlConnection& connection) {
        // With its messages goes the run they made: a room shown again starts from its newest page.
        connection.execute(u"UPDATE rooms SET hidden = 1, contiguous_seq = NULL WHERE id = ?"_s, roomId);
        connection.execute(u"DELETE FROM messages WHERE room_id = ?"_s, roomId);
    });
}

QCoro::Task<int> ChatStore::setLastDeletedAt(qint64 roomId, QString mark) {
    co_return co_await runJob([roomId, mark = std::move(mark)](SqlConnection& connection) {
        return connection.execute(u"UPDATE rooms SET last_deleted_at = ? WHERE id = ?"_s, mark, roomId);
    });
}

QCoro::Task<int> ChatStore::setMutedUntil(qint64 roomId, std::optional<QString> until) {
    co_return co_await runJob([roomId, until = std::move(until)](SqlConnection& connection) {
        return connection.execute(
            updateStatement("rooms"_L1, SqlColumns().add("muted_until"_L1, until), "id = ?"_L1, {roomId}));
    });
}

QCoro::Task<int> ChatStore::raiseMyRead(qint64 roomId, qint64 seq) {
    co_return co_await runJob(
        [roomId, seq](SqlConnection& connection) { return chat_store::raiseMyRead(connection, roomId, seq); });
}

// Only rises, like my own mark, but is not capped by last_seq.
QCoro::Task<int> ChatStore::raisePeerRead(qint64 roomId, qint64 seq) {
    co_return co_await runJob([roomId, seq](SqlConnection& connection) {
        return connection.execute(u"UPDATE rooms SET peer_last_read_seq = MAX(peer_last_read_seq, ?) WHERE id = ?"_s,
                                  seq, roomId);
    });
}

// Writes only where no block is stored, so it does not replace a block of my own;
// clearBlockedByThem is its counterpart.
QCoro::Task<int> ChatStore::markBlockedByThem(qint64 roomId) {
    co_return co_await runJob([roomId](SqlConnection& connection) {
        return connection.execute(u"UPDATE rooms SET blocked = 'them' WHERE id = ? AND blocked IS NULL"_s, roomId);
    });
}

QCoro::Task<int> ChatStore::clearBlockedByThem(qint64 roomId) {
    co_return co_await runJob(
        [roomId](SqlConnection& connection) { return chat_store::clearBlockedByThem(connection, roomId); });
}

// Sets the value in each direct room with this peer, whatever was stored there, and an empty one
// removes the block.
QCoro::Task<> ChatStore::setPeerBlocked(qint64 userId, std::optional<BlockedBy> blocked) {
    co_await runTransaction([userId, blocked](SqlConnection& connection) {
        for (const auto& [roomId, peer] : roomsWithPeer(connection, userId)) {
            connection.execute(
                updateStatement("rooms"_L1, SqlColumns().add("blocked"_L1, blockedColumn(blocked)), "id = ?"_L1, {roomId}));
            // Blocking the peer myself also drops messages still waiting to be sent; failed ones
            // stay. An empty optional does not equal me, so unblocking deletes nothing.
            if (blocked == BlockedBy::me) {
                connection.execute(u"DELETE FROM messages WHERE room_id = ? AND status = 'pending'"_s, roomId);
            }
        }
    });
}

QCoro::Task<> ChatStore::setPeerOnline(qint64 userId, bool online) {
    // The new peer text is built from the one roomsWithPeer read, so read and write share a
    // transaction; a change to peer made in between would otherwise be overwritten with old
    // content.
    co_await runTransaction([userId, online](SqlConnection& connection) {
        for (const auto& [roomId, peer] : roomsWithPeer(connection, userId)) {
            // Only the value of "online" changes; every other byte stays as stored.
            const QByteArray changed = replaceJsonMember(peer, "online"_L1, online ? "true" : "false");
            connection.execute(u"UPDATE rooms SET peer = ? WHERE id = ?"_s, QString::fromUtf8(changed), roomId);
        }
    });
}

} // namespace ravolin
