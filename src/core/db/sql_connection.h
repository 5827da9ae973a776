#pragma once

#include "core/db/sql_forms.h"
#include "core/db/sql_query.h"

#include <QHash>
#include <QString>
#include <memory>
#include <type_traits>

struct sqlite3;

namespace ravolin {

// One open SQLite connection. It is used from its database's worker thread only, one
// statement at a time; statements are prepared once per SQL text and reused.
class SqlConnection {
public:
    // Opens (creating when missing) the file at path.
    static std::unique_ptr<SqlConnection> open(const QString& path);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    void close();
    // The close then writes nothing into the file (no checkpoint of the write-ahead log,
    // which stays beside it).
    void keepFileAsIsOnClose();

    // A prepared statement with its parameters bound, ready to step.
    template <typename... Values>
    SqlQuery query(const QString& sql, const Values&... values) {
        SqlQuery q = prepare(sql);
        q.bindAll(values...);
        return q;
    }
    SqlQuery prepare(const QString& sql);
    SqlQuery query(const SqlStep& step);

    // Runs a statement to its end and answers the rows that it changed.
    template <typename... Values>
    int execute(const QString& sql, const Values&... values) {
        return query(sql, values...).execute();
    }
    int execute(const SqlStep& step) { return query(step).execute(); }
    // Runs statements without parameters (schema, pragmas) without keeping them prepared.
    void executeScript(const QString& sql);

    // Runs body in one transaction: committed when it returns, rolled back when it
    // throws (and the failure passed on).
    template <typename Body>
    auto transaction(Body&& body) -> std::invoke_result_t<Body&> {
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                commit();
            } else {
                auto result = body();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

    // Throws the connection's last failure as a DatabaseError.
    [[noreturn]] void fail() const;
    sqlite3* handle() const { return m_db; }

private:
    explicit SqlConnection(sqlite3* db) : m_db(db) {}
    void begin();
    void commit();
    void rollback();
    sqlite3* checkedHandle() const;

    sqlite3* m_db;
    QHash<QString, CachedStatement*> m_cache;
};

} // namespace ravolin
