#include "features/chat/data/chat_store.h"

#include "core/async/cancelled.h"
#include "core/async/worker_pool.h"
#include "core/db/database_error.h"
#include "core/util/log.h"
#include "core/util/set_aside.h"
#include "features/chat/data/chat_store_statements.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Columns added by the upgrade to version 4, in order.
const char* const kVersion4RoomColumns[] = {
    "kind TEXT NOT NULL DEFAULT 'DIRECT'", "name TEXT", "avatar TEXT", "members TEXT",
    "my_role TEXT DEFAULT 'MEMBER'",       "muted_until TEXT", "hidden INTEGER NOT NULL DEFAULT 0",
};
const char* const kVersion4MessageColumns[] = {
    "kind TEXT NOT NULL DEFAULT 'TEXT'", "system TEXT", "reply_to TEXT", "mentions TEXT",
};

// The indexes of version 5, which spare every frequent statement a walk over a whole
// room or table.
QStringList version5Indexes() {
    return {
        // Unsent messages by status, oldest first: the outbox and the upload sweep.
        u"CREATE INDEX messages_status_created ON messages (status, created_at)"_s,
        // A room's unsent messages: the room list, and deleting a room's pending rows.
        u"CREATE INDEX messages_room_status ON messages (room_id, status)"_s,
        // A message by its server id in its room: deletions and fresh media links.
        u"CREATE INDEX messages_room_id ON messages (room_id, id)"_s,
        // Replies by the message they quote: a deletion shows in them.
        "CREATE INDEX messages_room_quoted ON messages (room_id, "_L1 + chat_store::kQuotedIdOfReply + u')',
        // Direct rooms by their peer's id: presence and blocks.
        "CREATE INDEX rooms_peer_id ON rooms ("_L1 + chat_store::kPeerIdOfRoom + u')',
        // The room list, in its order.
        u"CREATE INDEX rooms_list ON rooms (hidden, updated_at, id)"_s,
    };
}

DatabaseSchema chatSchema() {
    DatabaseSchema schema;
    schema.version = ChatStore::kSchemaVersion;
    schema.onCreate = [](SqlConnection& connection, int) { ChatStore::createSchema(connection); };
    schema.onUpgrade = [](SqlConnection& connection, int oldVersion, int) {
        ChatStore::upgradeSchema(connection, oldVersion);
    };
    return schema;
}

// Keeps the file at path under a set-aside name (with its journal files, as they are) and
// opens a fresh store in its place, so that chat works; what is kept may still be saved
// by hand, and the sign-out wipe deletes it.
QCoro::Task<std::shared_ptr<Database>> setAsideAndOpenFresh(DatabaseFactory& factory, QString path, QString why,
                                                          QString line, std::exception_ptr refused) {
    const QString aside = co_await runOnWorker([path, why] { return setAsidePath(path, why); });
    co_await factory.moveDatabase(path, aside);
    std::shared_ptr<Database> database = co_await factory.openDatabase(path, chatSchema());
    logFailure(line, refused);
    co_return database;
}

} // namespace

ChatStore::ChatStore(std::shared_ptr<Database> database, std::optional<QString> outboxFolder,
                     std::shared_ptr<DatabaseFactory> factory)
    : m_database(std::move(database)), m_factory(std::move(factory)), m_codec(std::move(outboxFolder)) {}

bool ChatStore::isDamage(const DatabaseError& error) {
    return error.primaryCode() == SQLITE_NOTADB || error.primaryCode() == SQLITE_CORRUPT;
}

QCoro::Task<> ChatStore::replaceDamaged(std::shared_ptr<Database> damaged, std::exception_ptr damage) {
    if (m_database != damaged) {
        co_return;
    }
    if (!m_replacing) {
        m_replacing = share([](ChatStore* self, std::shared_ptr<Database> damaged, std::exception_ptr damage) -> QCoro::Task<> {
            // The file is closed as it is: a checkpoint would write into what is kept.
            damaged->keepFileAsIs();
            std::shared_ptr<Database> fresh;
            std::exception_ptr failed;
            try {
                fresh = co_await self->m_lifetime.guard(setAsideAndOpenFresh(
                    *self->m_factory, damaged->path(), u"damaged"_s, u"chat db damaged, set aside, a fresh one opened"_s, damage));
            } catch (const LifetimeEnded&) {
                throw;
            } catch (...) {
                failed = std::current_exception();
            }
            // Cleared either way: after a failure, the next operation that meets the damage tries again.
            self->m_replacing.reset();
            if (failed) {
                logFailure(u"chat db damaged, not set aside"_s, failed);
                co_return;
            }
            self->m_database = std::move(fresh);
            emit self->replacedAfterDamage();
        }(this, damaged, damage));
    }
    co_await m_lifetime.guard(*m_replacing);
}

void ChatStore::createSchema(SqlConnection& connection) {
    connection.executeScript(
        u"CREATE TABLE rooms ("
        "id INTEGER PRIMARY KEY, "
        "peer TEXT NOT NULL, "
        "last_seq INTEGER NOT NULL DEFAULT 0, "
        "my_last_read_seq INTEGER NOT NULL DEFAULT 0, "
        "peer_last_read_seq INTEGER NOT NULL DEFAULT 0, "
        "last_message TEXT, "
        "last_deleted_at TEXT, "
        "updated_at TEXT NOT NULL, "
        "blocked TEXT, "
        "kind TEXT NOT NULL DEFAULT 'DIRECT', "
        "name TEXT, "
        "avatar TEXT, "
        "members TEXT, "
        "my_role TEXT DEFAULT 'MEMBER', "
        "muted_until TEXT, "
        "hidden INTEGER NOT NULL DEFAULT 0, "
        "contiguous_seq INTEGER)"_s);
    connection.executeScript(
        u"CREATE TABLE messages ("
        "id TEXT, "
        "room_id INTEGER NOT NULL, "
        "seq INTEGER, "
        "sender_id INTEGER NOT NULL, "
        "client_id TEXT NOT NULL UNIQUE, "
        "text TEXT, "
        "deleted INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "status TEXT NOT NULL, "
        "media TEXT, "
        "kind TEXT NOT NULL DEFAULT 'TEXT', "
        "system TEXT, "
        "reply_to TEXT, "
        "mentions TEXT)"_s);
    connection.executeScript(u"CREATE INDEX messages_room_seq ON messages (room_id, seq)"_s);
    for (const QString& index : version5Indexes()) {
        connection.executeScript(index);
    }
}

void ChatStore::upgradeSchema(SqlConnection& connection, int oldVersion) {
    if (oldVersion < 2) {
        connection.executeScript(u"ALTER TABLE rooms ADD COLUMN blocked TEXT"_s);
    }
    if (oldVersion < 3) {
        connection.executeScript(u"ALTER TABLE messages ADD COLUMN media TEXT"_s);
    }
    if (oldVersion < 4) {
        for (const char* column : kVersion4RoomColumns) {
            connection.executeScript("ALTER TABLE rooms ADD COLUMN "_L1 + QLatin1StringView(column));
        }
        for (const char* column : kVersion4MessageColumns) {
            connection.executeScript("ALTER TABLE messages ADD COLUMN "_L1 + QLatin1StringView(column));
        }
    }
    if (oldVersion < 5) {
        // Indexes only: every row stays as it is, and the indexes are built from them.
        for (const QString& index : version5Indexes()) {
            connection.executeScript(index);
        }
    }
    if (oldVersion < 6) {
        // Earlier builds caught up from the newest stored message: that is the run they knew.
        connection.executeScript(u"ALTER TABLE rooms ADD COLUMN contiguous_seq INTEGER"_s);
        connection.executeScript(
            u"UPDATE rooms SET contiguous_seq = (SELECT MAX(seq) FROM messages WHERE messages.room_id = rooms.id)"_s);
    }
}

QCoro::Task<std::shared_ptr<ChatStore>> ChatStore::open(ChatDatabaseFactory holder, qint64 userId,
                                                        std::optional<QString> outboxFolder) {
    const QString folder = co_await holder.databasesFolder();
    const QString name = chatDatabaseFileName(userId);
    co_await deleteChatDatabases(holder, name);
    const QString path = QDir(folder).filePath(name);

    std::shared_ptr<Database> database;
    // Why the file cannot be used, and what the log says about it.
    std::optional<QString> why;
    QString line;
    std::exception_ptr refused;
    try {
        database = co_await holder.factory->openDatabase(path, chatSchema());
    } catch (const DatabaseVersionTooNew& error) {
        // No step leads back down, and the newer build's data must not be lost.
        why = "v"_L1 + QString::number(error.fileVersion());
        line = u"chat db of a newer version set aside, a fresh one opened"_s;
        refused = std::current_exception();
    } catch (const DatabaseError& error) {
        if (!isDamage(error)) {
            throw;
        }
        why = u"damaged"_s;
        line = u"chat db damaged, set aside, a fresh one opened"_s;
        refused = std::current_exception();
    }
    if (why) {
        database = co_await setAsideAndOpenFresh(*holder.factory, path, *why, line, refused);
    }
    co_return std::make_shared<ChatStore>(std::move(database), std::move(outboxFolder), holder.factory);
}

QCoro::Task<> ChatStore::close() {
    co_await m_database->close();
}

QCoro::Task<std::shared_ptr<ChatStore>> openChatStore(ChatDatabaseFactory holder, qint64 userId, FolderGetter outboxFolder) {
    std::optional<QString> outbox;
    try {
        outbox = co_await outboxFolder();
    } catch (...) {
        logFailure(u"chat outbox directory not found"_s, std::current_exception());
    }
    co_return co_await ChatStore::open(std::move(holder), userId, std::move(outbox));
}

} // namespace ravolin
