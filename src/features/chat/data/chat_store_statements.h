#pragma once

#include "core/db/sql_connection.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chat_row_codec.h"

#include <QList>
#include <optional>

// Statements shared by the store's room and message operations; they run inside the
// caller's job on the database thread.
namespace ravolin::chat_store {

std::optional<ChatRoom> roomById(SqlConnection& connection, qint64 roomId);
// The highest seq of the room's sent messages; none without one.
std::optional<qint64> maxSeq(SqlConnection& connection, qint64 roomId);
// Moves my read pointer up to seq, never past the room's last seq, never down.
int raiseMyRead(SqlConnection& connection, qint64 roomId, qint64 seq);
int clearBlockedByThem(SqlConnection& connection, qint64 roomId);
// Stores a page of server messages of the room and brings its last message up to date.
void storeServerMessages(SqlConnection& connection, const ChatRowCodec& codec, qint64 roomId,
                         const QList<ChatMessage>& messages);

// Every row of a query that selects whole message rows, as messages.
template <typename... Values>
QList<ChatMessage> messages(SqlConnection& connection, const ChatRowCodec& codec, const QString& sql,
                            const Values&... values) {
    QList<ChatMessage> list;
    SqlQuery q = connection.query(sql, values...);
    while (q.next()) {
        list << codec.messageFromRow(q.row());
    }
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
