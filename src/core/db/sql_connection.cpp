#include "core/db/sql_connection.h"

#include "core/db/database_error.h"
#include "core/util/error.h"

#include <sqlite3.h>

namespace ravolin {

namespace {
// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyTimeoutMs = 5000;
} // namespace

std::unique_ptr<SqlConnection> SqlConnection::open(const QString& path) {
    sqlite3* db = nullptr;
    // One thread at a time uses a connection (its worker), so SQLite's own mutex is not needed.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseError(code, message);
    }
    sqlite3_extended_result_codes(db, 1);
    // Another connection to the file (a second process, a tool) holding a lock makes a
    // statement wait for it a while, not fail at once with "database is locked".
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return std::unique_ptr<SqlConnection>(new SqlConnection(db));
}

SqlConnection::~SqlConnection() {
    close();
}

void SqlConnection::close() {
    if (!m_db) {
        return;
    }
    for (CachedStatement* statement : std::as_const(m_cache)) {
        sqlite3_finalize(statement->handle);
        delete statement;
    }
    m_cache.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqlConnection::keepFileAsIsOnClose() {
    sqlite3_db_config(checkedHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

sqlite3* SqlConnection::checkedHandle() const {
    if (!m_db) {
        throw DatabaseClosed();
    }
    return m_db;
}

void SqlConnection::fail() const {
    sqlite3* db = checkedHandle();
    throw DatabaseError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

SqlQuery SqlConnection::prepare(const QString& sql) {
    sqlite3* db = checkedHandle();
    const auto makeStatement = [&]() {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* handle = nullptr;
        if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &handle, nullptr)
            != SQLITE_OK) {
            fail();
        }
        if (!handle) {
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("empty statement"));
        }
        auto* statement = new CachedStatement;
        statement->handle = handle;
        return statement;
    };

    auto found = m_cache.constFind(sql);
    if (found == m_cache.cend()) {
        CachedStatement* statement = makeStatement();
        found = m_cache.insert(sql, statement);
    }
    CachedStatement* statement = found.value();
    if (statement->inUse) {
        // The same text is already being stepped further up the stack: give this run
        // a statement of its own rather than disturb that one.
        return SqlQuery(*this, makeStatement(), true);
    }
    statement->inUse = true;
    return SqlQuery(*this, statement, false);
}

SqlQuery SqlConnection::query(const SqlStep& step) {
    SqlQuery q = prepare(step.sql);
    for (int i = 0; i < step.values.size(); ++i) {
        q.bind(i + 1, step.values[i]);
    }
    return q;
}

void SqlConnection::executeScript(const QString& sql) {
    sqlite3* db = checkedHandle();
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail();
    }
}

void SqlConnection::begin() {
    if (inTransaction()) {
        throw StateError(QStringLiteral("transaction already open"));
    }
    // IMMEDIATE takes the write lock at once, so a transaction never fails halfway on
    // a lock upgrade.
    executeScript(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqlConnection::commit() {
    executeScript(QStringLiteral("COMMIT"));
}

void SqlConnection::rollback() {
    if (m_db && inTransaction()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

int SqlConnection::userVersion() {
    SqlQuery q = prepare(QStringLiteral("PRAGMA user_version"));
    return q.next() ? int(q.row().value(0).integer()) : 0;
}

void SqlConnection::setUserVersion(int version) {
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqlConnection::inTransaction() const {
    return sqlite3_get_autocommit(checkedHandle()) == 0;
}

} // namespace ravolin
