#pragma once

#include "core/db/sql_value.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ravolin {

class SqlConnection;

// A statement that the connection prepared once and keeps for reuse.
struct CachedStatement {
    sqlite3_stmt* handle = nullptr;
    // Column names of its result rows, read once, and their indexes by name (the
    // views point into columns, which no longer changes once read).
    std::vector<QByteArray> columns;
    QHash<QByteArrayView, int> indexByName;
    // Names asked for before, by address, with their indexes, in the order first asked:
    // callers name columns with literals and read a row's columns in the same order on
    // every row, so the next name is nearly always the one at the cursor (which each new
    // row sets back to the start), found without hashing. The bytes are compared too: a
    // name built at run time may come again at another name's address.
    std::vector<std::pair<const char*, int>> askedInOrder;
    std::size_t askedCursor = 0;
    bool columnsRead = false;
    bool inUse = false;
};

// The current row of a query, read by column name.
class SqlRow {
public:
    explicit SqlRow(CachedStatement* statement) : m_statement(statement) {}

    // The index of a column of the result; fails with DatabaseError for an unknown name.
    int index(QByteArrayView column) const;
    qint64 integer(QByteArrayView column) const;
    std::optional<qint64> optionalInteger(QByteArrayView column) const;
    // A NULL reads as the empty text.
    QString text(QByteArrayView column) const;
    std::optional<QString> optionalText(QByteArrayView column) const;
    // The UTF-8 bytes of a text column (JSON is parsed from them without a detour).
    std::optional<QByteArray> optionalUtf8(QByteArrayView column) const;
    // The same bytes without a copy: valid until the query steps on or ends.
    std::optional<QByteArrayView> optionalUtf8View(QByteArrayView column) const;
    SqlValue value(int index) const;
    int columnCount() const;
    QString columnName(int index) const;

private:
    CachedStatement* m_statement;
};

// One run of a prepared statement: bound once, then stepped. The statement goes back to
// its connection's cache, reset and unbound, when the query ends.
class SqlQuery {
public:
    SqlQuery(SqlConnection& connection, CachedStatement* statement, bool owned);
    ~SqlQuery();
    SqlQuery(SqlQuery&& other) noexcept;
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;
    SqlQuery& operator=(SqlQuery&&) = delete;

    // Parameters are numbered from 1.
    void bind(int index, const SqlValue& value);
    template <typename... Values>
    void bindAll(const Values&... values) {
        int index = 0;
        (bind(++index, SqlValue(values)), ...);
    }

    // Steps to the next row; false when there is none left.
    bool next();
    SqlRow row() const { return SqlRow(m_statement); }
    // Steps to the end and answers the rows that it changed.
    int execute();

private:
    SqlConnection* m_connection;
    CachedStatement* m_statement;
    // The UTF-8 of the texts bound, which the statement reads in place until it is reset.
    std::vector<QByteArray> m_boundTexts;
    // A statement made for this query alone (its cached twin was busy), finalised at the end.
    bool m_owned;
    bool m_done = false;
};

} // namespace ravolin
