// Feeds arbitrary bytes to the readers of stored chat rows, through a real SQLite row:
// the first byte picks the column that the rest goes into, every other column holds what
// the app writes. A damaged or planted database file is outside input too. Beyond "no
// crash, leak or undefined behaviour": a row fails only with FormatError; a row that
// reads, written back with the app's own column forms, reads as the same record; and a
// stored outbox path never reads as a path that leads out of the outbox.

#include "fuzz_property.h"
#include "core/db/database_error.h"
#include "core/db/sql_connection.h"
#include "core/util/error.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chat_row_codec.h"

#include <QDir>
#include <cstdint>
#include <memory>

using namespace ravolin;
using ravolin::fuzz::require;
using namespace Qt::StringLiterals;

namespace {

const QString kOutbox = u"/outbox"_s;

// The columns a row is read from, with a value the app would have written there.
struct Column {
    const char* table;
    const char* name;
    const char* stored;
};

const Column kColumns[] = {
    {"rooms", "peer", R"({"id":9,"displayName":"Old","avatar":null,"online":false})"},
    {"rooms", "last_message",
     R"({"seq":2,"senderId":9,"kind":"TEXT","text":"yo","media":[],"deleted":false,"createdAt":"2024-01-01T00:00:00.000Z"})"},
    {"rooms", "updated_at", "2024-01-01T00:00:00.000Z"},
    {"rooms", "blocked", nullptr},
    {"rooms", "kind", "GROUP"},
    {"rooms", "avatar", R"({"id":"a","url":"https://cdn.invalid/a","expiresAt":"2024-01-02T00:00:00.000Z"})"},
    {"rooms", "members", R"([{"id":1,"displayName":"Me","role":"OWNER"}])"},
    {"rooms", "my_role", "MEMBER"},
    {"messages", "status", "sent"},
    {"messages", "media", nullptr},
    {"messages", "kind", "TEXT"},
    {"messages", "system", nullptr},
    {"messages", "reply_to", nullptr},
    {"messages", "mentions", "[2,3]"},
    {"messages", "created_at", "2024-01-01T00:00:00.000Z"},
};

// One in-memory database for the run, its two rows put back as the app writes them
// before every input: nothing of one input shapes the next.
SqlConnection& resetDatabase() {
    static const std::unique_ptr<SqlConnection> connection = [] {
        auto opened = SqlConnection::open(u":memory:"_s);
        opened->executeScript(
            u"CREATE TABLE rooms (id INTEGER, peer TEXT, last_seq INTEGER, my_last_read_seq INTEGER, "
            "peer_last_read_seq INTEGER, last_message TEXT, last_deleted_at TEXT, updated_at TEXT, blocked TEXT, kind TEXT, "
            "name TEXT, avatar TEXT, members TEXT, my_role TEXT, muted_until TEXT);"
            "CREATE TABLE messages (id TEXT, room_id INTEGER, seq INTEGER, sender_id INTEGER, client_id TEXT, text TEXT, "
            "deleted INTEGER, created_at TEXT, status TEXT, media TEXT, kind TEXT, system TEXT, reply_to TEXT, mentions TEXT);"
            "INSERT INTO rooms (id) VALUES (3);"
            "INSERT INTO messages (id) VALUES ('m2');"_s);
        return opened;
    }();
    // Single statements: the connection keeps them prepared from one input to the next.
    connection->execute(
        u"UPDATE rooms SET id = 3, last_seq = 2, my_last_read_seq = 1, peer_last_read_seq = 0, last_deleted_at = NULL, "
        "name = 'Crew', muted_until = NULL"_s);
    connection->execute(
        u"UPDATE messages SET id = 'm2', room_id = 3, seq = 2, sender_id = 9, client_id = 'c2', text = 'yo', deleted = 0"_s);
    for (const Column& column : kColumns) {
        connection->execute(u"UPDATE %1 SET %2 = ?"_s.arg(QLatin1StringView(column.table), QLatin1StringView(column.name)),
                            column.stored ? SqlValue(QString::fromUtf8(column.stored)) : SqlValue());
    }
    return *connection;
}

template <typename Read>
auto readRow(SqlConnection& connection, const char* table, Read read) -> std::optional<decltype(read(std::declval<SqlRow>()))> {
    SqlQuery query = connection.query(u"SELECT * FROM %1"_s.arg(QLatin1StringView(table)));
    require(query.next(), "the row is there");
    try {
        return read(query.row());
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

void checkRoom(SqlConnection& connection) {
    const auto read = [](const SqlRow& row) { return ChatRoom::fromRow(row); };
    const std::optional<ChatRoom> room = readRow(connection, "rooms", read);
    if (!room) {
        return;
    }
    connection.execute(updateStatement("rooms"_L1, room->toRowColumns(false), "id = ?"_L1, {room->id}));
    const std::optional<ChatRoom> again = readRow(connection, "rooms", read);
    require(again.has_value(), "a room written back reads back");
    require(*again == *room, "a room written back reads as the same room");
}

void checkMessage(SqlConnection& connection) {
    const ChatRowCodec codec(kOutbox);
    const auto read = [&codec](const SqlRow& row) { return codec.messageFromRow(row); };
    const std::optional<ChatMessage> message = readRow(connection, "messages", read);
    if (!message) {
        return;
    }
    for (const OutboxMedia& item : message->outboxMedia) {
        for (const QString& path : {item.file.path, item.file.thumbPath.value_or(QString())}) {
            require(path.isEmpty() || QDir::isAbsolutePath(path), "a stored outbox path reads as an absolute path");
            if (path.startsWith(kOutbox + u'/')) {
                require(QDir::cleanPath(path) == path, "a path read into the outbox stays in it");
            }
        }
    }
    SqlColumns columns;
    columns.add("media"_L1, message->status == MessageStatus::sent ? ChatRowCodec::sentMediaColumn(message->media)
                                                                    : codec.outboxMediaColumn(message->outboxMedia));
    columns.add("system"_L1, ChatRowCodec::systemColumn(message->system));
    columns.add("reply_to"_L1, ChatRowCodec::replyColumn(message->replyTo));
    columns.add("mentions"_L1, ChatRowCodec::mentionsColumn(message->mentions));
    connection.execute(updateStatement("messages"_L1, columns, "client_id = ?"_L1, {message->clientId}));
    const std::optional<ChatMessage> again = readRow(connection, "messages", read);
    require(again.has_value(), "a message written back reads back");
    require(*again == *message, "a message written back reads as the same message");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    SqlConnection* const connection = &resetDatabase();
    const std::size_t count = sizeof(kColumns) / sizeof(kColumns[0]);
    // The high bit stores the bytes as a blob, as a foreign writer could.
    const Column& column = kColumns[(data[0] & 0x7f) % count];
    const QByteArray value(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    connection->execute(u"UPDATE %1 SET %2 = ?"_s.arg(QLatin1StringView(column.table), QLatin1StringView(column.name)),
                        (data[0] & 0x80) ? SqlValue::blob(value) : SqlValue(QString::fromUtf8(value)));
    // An outbox list is read when the message is not sent yet.
    if (QByteArrayView(column.name) == "media" && (data[0] & 0x40)) {
        connection->execute(u"UPDATE messages SET status = 'pending'"_s);
    }
    checkRoom(*connection);
    checkMessage(*connection);
    return 0;
}
