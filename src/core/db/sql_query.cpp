/*
 * Runs prepared SQLite statements and reads their result rows by column name. A query binds its
 * parameters, then steps with next() or execute(); a row is only a view of the statement's current
 * position, so it reads whatever row the query stands on. Name lookups are remembered in the
 * cached statement and so carry over to its later runs. When the query ends, the statement is
 * either finalised or reset and marked free again.
 */
#include "core/db/sql_query.h"

#include "core/db/database_error.h"
#include "core/db/sql_connection.h"

#include <sqlite3.h>

namespace ravolin {

namespace {

void readColumns(CachedStatement* statement) {
    if (statement->columnsRead) {
        return;
    }
    const int count = sqlite3_column_count(statement->handle);
    statement->columns.reserve(count);
    statement->indexByName.reserve(count);
    for (int i = 0; i < count; ++i) {
        statement->columns.emplace_back(sqlite3_column_name(statement->handle, i));
    }
    // Of two columns of the same name, the first answers, as a walk from the left would.
    for (int i = count - 1; i >= 0; --i) {
        // Inserting a name again replaces its index: with "id" at 0 and 2, the walk stores 2 first
        // and then 0, which stays.
        statement->indexByName.insert(QByteArrayView(statement->columns[std::size_t(i)]), i);
    }
    statement->columnsRead = true;
}

QString columnText(sqlite3_stmt* handle, int index) {
    // The text must be fetched before the byte count: it may convert the value to UTF-8, and the
    // count is that of the converted text. A NULL gives a null pointer and a count of 0, hence an
    // empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle, index));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(handle, index));
}

} // namespace

// Tries the remembered name at the cursor, then all remembered names, then the hash. If a first
// row is asked for id and name, both are appended; on the next row the cursor starts at 0 and each
// is found with one comparison.
int SqlRow::index(QByteArrayView column) const {
    CachedStatement& statement = *m_statement;
    auto& asked = statement.askedInOrder;
    const auto isAt = [&](std::size_t at) {
        // The stored address is only compared, never read through; the bytes come from the
        // statement's own column list.
        return asked[at].first == column.data() && statement.columns[std::size_t(asked[at].second)] == column;
    };
    if (statement.askedCursor < asked.size() && isAt(statement.askedCursor)) {
        return asked[statement.askedCursor++].second;
    }
    // Asked out of the usual order (a reader that skips a column on some rows).
    for (std::size_t at = 0; at < asked.size(); ++at) {
        if (isAt(at)) {
            statement.askedCursor = at + 1;
            return asked[at].second;
        }
    }
    readColumns(&statement);
    const auto found = statement.indexByName.constFind(column);
    if (found == statement.indexByName.cend()) {
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("no column ") + QString::fromUtf8(column));
    }
    // Bounded: names built at run time (not literals) would otherwise add an address each.
    if (asked.size() < statement.columns.size() * 2) {
        asked.emplace_back(column.data(), found.value());
        // Past the end, so that the next new name of this first pass is appended behind this one.
        // When the list is full, the cursor stays where it is and the hash result is returned all
        // the same.
        statement.askedCursor = asked.size();
    }
    return found.value();
}

qint64 SqlRow::integer(QByteArrayView column) const {
    return sqlite3_column_int64(m_statement->handle, index(column));
}

std::optional<qint64> SqlRow::optionalInteger(QByteArrayView column) const {
    const int i = index(column);
    // The type is asked before the value is read, because SQLite leaves it undefined once a read
    // has converted the value.
    if (sqlite3_column_type(m_statement->handle, i) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int64(m_statement->handle, i);
}

QString SqlRow::text(QByteArrayView column) const {
    return columnText(m_statement->handle, index(column));
}

std::optional<QString> SqlRow::optionalText(QByteArrayView column) const {
    const int i = index(column);
    if (sqlite3_column_type(m_statement->handle, i) == SQLITE_NULL) {
        return std::nullopt;
    }
    return columnText(m_statement->handle, i);
}

std::optional<QByteArray> SqlRow::optionalUtf8(QByteArrayView column) const {
    const auto view = optionalUtf8View(column);
    return view ? std::optional<QByteArray>(view->toByteArray()) : std::nullopt;
}

std::optional<QByteArrayView> SqlRow::optionalUtf8View(QByteArrayView column) const {
    const int i = index(column);
    if (sqlite3_column_type(m_statement->handle, i) == SQLITE_NULL) {
        return std::nullopt;
    }
    // These bytes belong to SQLite; a step, a reset or a conversion of the same column may free
    // them.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement->handle, i));
    return QByteArrayView(bytes, sqlite3_column_bytes(m_statement->handle, i));
}

SqlValue SqlRow::value(int index) const {
    sqlite3_stmt* handle = m_statement->handle;
    switch (sqlite3_column_type(handle, index)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(handle, index)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(handle, index));
    case SQLITE_TEXT:
        return SqlValue(columnText(handle, index));
    case SQLITE_BLOB: {
        // An empty blob comes as a null pointer with length 0 and still becomes a blob value, not
        // a NULL.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(handle, index));
        return SqlValue::blob(QByteArray(bytes, sqlite3_column_bytes(handle, index)));
    }
    default:
        return SqlValue();
    }
}

int SqlRow::columnCount() const {
    return sqlite3_column_count(m_statement->handle);
}

QString SqlRow::columnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(m_statement->handle, index));
}

SqlQuery::SqlQuery(SqlConnection& connection, CachedStatement* statement, bool owned)
    : m_connection(&connection), m_statement(statement), m_owned(owned) {}

SqlQuery::SqlQuery(SqlQuery&& other) noexcept
    : m_connection(other.m_connection), m_statement(other.m_statement), m_boundTexts(std::move(other.m_boundTexts)),
      m_owned(other.m_owned), m_done(other.m_done) {
    // Leaves the moved-from query without a statement, so that its destructor does not release the
    // statement a second time.
    other.m_statement = nullptr;
}

SqlQuery::~SqlQuery() {
    if (!m_statement) {
        return;
    }
    if (m_owned) {
        sqlite3_finalize(m_statement->handle);
        delete m_statement;
        return;
    }
    // The body runs before m_boundTexts is destroyed, so the statement has let go of the texts
    // that it reads in place by the time they are freed. It is marked free only after the reset
    // and the clearing, as the next user expects no old row or binding.
    sqlite3_reset(m_statement->handle);
    sqlite3_clear_bindings(m_statement->handle);
    m_statement->inUse = false;
}

// All binding comes before the first next(): SQLite refuses to bind to a statement that has been
// stepped and not reset.
void SqlQuery::bind(int index, const SqlValue& value) {
    sqlite3_stmt* handle = m_statement->handle;
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(handle, index);
    } else if (value.isInteger()) {
        rc = sqlite3_bind_int64(handle, index, value.integer());
    } else if (value.isReal()) {
        rc = sqlite3_bind_double(handle, index, value.real());
    } else if (value.isText()) {
        // Kept until the statement is reset, so that SQLite reads it in place rather than copy it.
        QByteArray utf8 = value.text().toUtf8();
        rc = sqlite3_bind_text64(handle, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
        // Moving the array, here or when the vector grows, keeps its heap buffer, so the pointer
        // given to SQLite stays good.
        m_boundTexts.push_back(std::move(utf8));
    } else {
        const QByteArray& bytes = value.bytes();
        // SQLite copies the blob, as the caller's value may be gone before the statement is
        // stepped.
        rc = sqlite3_bind_blob64(handle, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
        m_connection->fail();
    }
}

bool SqlQuery::next() {
    // Stepping a finished statement again would make SQLite reset it and run it from the start,
    // repeating its changes.
    if (m_done) {
        return false;
    }
    const int rc = sqlite3_step(m_statement->handle);
    if (rc == SQLITE_ROW) {
        m_statement->askedCursor = 0;
        return true;
    }
    // Set before the error is reported, so that a failed query is not stepped again either.
    m_done = true;
    if (rc != SQLITE_DONE) {
        m_connection->fail();
    }
    return false;
}

int SqlQuery::execute() {
    while (next()) {
    }
    // SQLite counts the rows of the connection's latest INSERT, UPDATE or DELETE, so the number
    // means something only when this statement was one of these.
    return sqlite3_changes(m_connection->handle());
}

} // namespace ravolin
