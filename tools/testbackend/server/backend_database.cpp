/*
 * Runs SQL on one SQLite connection and turns every failure into a DatabaseError carrying SQLite's
 * own message. Statements with parameters go through prepare, which compiles and binds them;
 * execute then takes one step, while query steps to the end and copies each row into a Row.
 * Scripts and the transaction commands bypass prepare and run through sqlite3_exec. Row values
 * keep SQLite's storage type, and the accessors hand out a default when the type asked for
 * differs.
 */
#include "server/backend_database.h"

#include <sqlite3.h>

namespace ravolin::testbackend {

namespace {

// Releases the statement on every way out of a scope, including the throw from fail, whose message
// is built before this destructor runs.
struct Finalize {
    sqlite3_stmt* statement;
    ~Finalize() { sqlite3_finalize(statement); }
};

} // namespace

BackendDatabase::BackendDatabase(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // it is null only when SQLite could not allocate one.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open the backend database: " + message);
    }
    // SQLite keeps foreign key enforcement per connection, so it has to be switched on at each
    // open, outside a transaction.
    executeScript("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
}

BackendDatabase::~BackendDatabase() {
    sqlite3_close(m_db);
}

void BackendDatabase::executeScript(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        // The message was allocated by SQLite, so it is copied first and freed before the throw.
        sqlite3_free(error);
        throw DatabaseError("statement failed: " + message);
    }
}

int BackendDatabase::execute(const char* sql, const std::vector<SqlValue>& parameters) {
    Finalize statement{prepare(sql, parameters)};
    const int result = sqlite3_step(statement.statement);
    // One step is enough for a statement that returns no rows; a first row also counts as success
    // and is discarded.
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        fail("statement failed");
    }
    return sqlite3_changes(m_db);
}

void BackendDatabase::inTransaction(const std::function<void()>& work) {
    // SQLite does not nest BEGIN, so work must not call inTransaction again: the inner BEGIN would
    // throw and roll back the outer work.
    executeScript("BEGIN");
    try {
        work();
    } catch (...) {
        executeScript("ROLLBACK");
        throw;
    }
    executeScript("COMMIT");
}

std::vector<BackendDatabase::Row> BackendDatabase::query(const char* sql, const std::vector<SqlValue>& parameters) {
    Finalize statement{prepare(sql, parameters)};
    std::vector<Row> rows;
    for (;;) {
        const int result = sqlite3_step(statement.statement);
        if (result == SQLITE_DONE) {
            return rows;
        }
        if (result != SQLITE_ROW) {
            fail("query failed");
        }
        Row row;
        const int columns = sqlite3_column_count(statement.statement);
        for (int column = 0; column < columns; ++column) {
            // Values are copied because SQLite's column pointers last only until the next step or
            // finalize.
            switch (sqlite3_column_type(statement.statement, column)) {
            case SQLITE_NULL:
                row.m_values.emplace_back(nullptr);
                break;
            case SQLITE_INTEGER:
                row.m_values.emplace_back(static_cast<qint64>(sqlite3_column_int64(statement.statement, column)));
                break;
            case SQLITE_BLOB:
                row.m_values.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement.statement, column)),
                                                     sqlite3_column_bytes(statement.statement, column)));
                break;
            // Text and floating-point columns both land here: a REAL 1.5 is stored as "1.5", so
            // text() returns it and integer() gives 0.
            default:
                row.m_values.emplace_back(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement.statement, column)),
                    sqlite3_column_bytes(statement.statement, column)));
                break;
            }
        }
        rows.push_back(std::move(row));
    }
}

qint64 BackendDatabase::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

sqlite3_stmt* BackendDatabase::prepare(const char* sql, const std::vector<SqlValue>& parameters) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        fail("cannot prepare a statement");
    }
    // SQLite numbers parameters from 1, so parameters[0] binds to ?1. Placeholders without a value
    // stay NULL, and a value too many fails the bind.
    for (int index = 0; index < static_cast<int>(parameters.size()); ++index) {
        const SqlValue& value = parameters[index];
        int result = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            result = sqlite3_bind_null(statement, index + 1);
        } else if (const auto* number = std::get_if<qint64>(&value)) {
            result = sqlite3_bind_int64(statement, index + 1, *number);
        } else if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone before the statement
            // is stepped.
            result = sqlite3_bind_text(statement, index + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray& bytes = std::get<QByteArray>(value);
            result = sqlite3_bind_blob(statement, index + 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
        if (result != SQLITE_OK) {
            // No Finalize owns the statement yet, so it is released here before throwing.
            sqlite3_finalize(statement);
            fail("cannot bind a parameter");
        }
    }
    return statement;
}

void BackendDatabase::fail(const char* what) const {
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

// NULL and non-integer values read as 0, so isNull is needed to tell NULL from a stored 0. A
// column out of range throws std::out_of_range.
qint64 BackendDatabase::Row::integer(int column) const {
    const auto* number = std::get_if<qint64>(&m_values.at(column));
    return number ? *number : 0;
}

QString BackendDatabase::Row::text(int column) const {
    const auto* text = std::get_if<QString>(&m_values.at(column));
    return text ? *text : QString();
}

QByteArray BackendDatabase::Row::blob(int column) const {
    const auto* bytes = std::get_if<QByteArray>(&m_values.at(column));
    return bytes ? *bytes : QByteArray();
}

bool BackendDatabase::Row::isNull(int column) const {
    return std::holds_alternative<std::nullptr_t>(m_values.at(column));
}

} // namespace ravolin::testbackend
