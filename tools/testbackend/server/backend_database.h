#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ravolin::testbackend {

// A failed statement: the server answers 500 for it.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of a statement parameter: bound by position, never spliced into SQL text.
using SqlValue = std::variant<std::nullptr_t, qint64, QString, QByteArray>;

// The backend's own SQLite file, used from one thread.
class BackendDatabase {
public:
    class Row;

    explicit BackendDatabase(const QString& path);
    ~BackendDatabase();
    BackendDatabase(const BackendDatabase&) = delete;
    BackendDatabase& operator=(const BackendDatabase&) = delete;

    // Runs one or more statements without parameters (schema set-up).
    void executeScript(const char* sql);
    // Runs one statement; answers the number of rows it changed.
    int execute(const char* sql, const std::vector<SqlValue>& parameters = {});
    // Runs one query and answers every row.
    std::vector<Row> query(const char* sql, const std::vector<SqlValue>& parameters = {});
    qint64 lastInsertId() const;
    // Runs work in one transaction: committed when it returns, rolled back when it throws.
    // Bulk seeding goes through here so that thousands of rows cost one commit.
    void inTransaction(const std::function<void()>& work);

private:
    sqlite3_stmt* prepare(const char* sql, const std::vector<SqlValue>& parameters);
    [[noreturn]] void fail(const char* what) const;

    sqlite3* m_db = nullptr;
};

class BackendDatabase::Row {
public:
    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    friend class BackendDatabase;
    std::vector<SqlValue> m_values;
};

} // namespace ravolin::testbackend
