#pragma once

#include "core/db/sql_connection.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chat_row_codec.h"

#include <QHash>
#include <QList>
#include <optional>

// Statements shared by the store's room and message operations; they run inside the
// caller's job on the database thread.
namespace ravolin::chat_store {

// The id a stored reply quotes, cut from its JSON text, which ReplyPreview writes with
// the id first: the key of the index that finds the replies to a message. An id with
// escapes is cut short at its first quote; the full text is compared after the index.
inline constexpr QLatin1StringView kQuotedIdOfReply{
    "(CASE WHEN substr(reply_to, 1, 7) = '{\"id\":\"' THEN substr(reply_to, 8, instr(substr(reply_to, 8), '\"') - 1) END)"};
// The key kQuotedIdOfReply gives the replies whose JSON begins with prefix.
QString quotedIdKey(const QString& replyPrefix);

// A direct room's peer id, read from its stored JSON when the row is written (the key
// of the index that finds a peer's rooms); NULL for groups and unreadable texts.
inline constexpr QLatin1StringView kPeerIdOfRoom{
    "(CASE WHEN json_valid(peer) THEN json_extract(peer, '$.id') END)"};

// What writes to a room compare with, read without decoding the rest of the row.
struct StoredRoomMarks {
    qint64 lastSeq = 0;
    qint64 myLastReadSeq = 0;
    qint64 peerLastReadSeq = 0;
    bool hidden = false;
    std::optional<QString> lastDeletedAt;
    // The seq of the stored last message and whether it is deleted.
    std::optional<qint64> previewSeq;
    bool previewDeleted = false;
};
std::optional<StoredRoomMarks> storedRoomMarks(SqlConnection& connection, qint64 roomId);
// The marks of every stored room among roomIds, read in one statement, by room id.
QHash<qint64, StoredRoomMarks> storedRoomMarks(SqlConnection& connection, const QList<qint64>& roomIds);

std::optional<ChatRoom> roomById(SqlConnection& connection, qint64 roomId);
// The room's last message alone; none without a room or a last message.
std::optional<LastMessagePreview> lastMessageOf(SqlConnection& connection, qint64 roomId);
// The highest seq of the room's sent messages; none without one.
std::optional<qint64> maxSeq(SqlConnection& connection, qint64 roomId);
// Moves my read pointer up to seq, never past the room's last seq, never down.
int raiseMyRead(SqlConnection& connection, qint64 roomId, qint64 seq);
int clearBlockedByThem(SqlConnection& connection, qint64 roomId);
// The seq up to which the room's messages are known without a hole; none before any.
std::optional<qint64> contiguousSeq(SqlConnection& connection, qint64 roomId);
// How a stored page moves the room's run of known messages.
enum class RunUpdate {
    // Extended to the page's newest when the page reaches the run (or there is none yet).
    join,
    // Extended to the page's newest: the server answered the seqs after the run's end.
    follow,
    // Left to the caller.
    keep,
};
// Stores a page of server messages of the room and brings its last message up to date.
void storeServerMessages(SqlConnection& connection, const ChatRowCodec& codec, qint64 roomId,
                         const QList<ChatMessage>& messages, RunUpdate run);

// Appends every row of a query that selects whole message rows to list, as messages.
template <typename... Values>
void appendMessages(QList<ChatMessage>& list, SqlConnection& connection, const ChatRowCodec& codec, const QString& sql,
                    const Values&... values) {
    SqlQuery q = connection.query(sql, values...);
    while (q.next()) {
        list.emplace_back(codec.messageFromRow(q.row()));
    }
}

template <typename... Values>
QList<ChatMessage> messages(SqlConnection& connection, const ChatRowCodec& codec, const QString& sql,
                            const Values&... values) {
    QList<ChatMessage> list;
    appendMessages(list, connection, codec, sql, values...);
    return list;
}

template <typename... Values>
std::optional<ChatMessage> firstMessage(SqlConnection& connection, const ChatRowCodec& codec, const QString& sql,
                                        const Values&... values) {
    SqlQuery q = connection.query(sql, values...);
    if (!q.next()) {
        return std::nullopt;
    }
    return codec.messageFromRow(q.row());
}

} // namespace ravolin::chat_store
