#pragma once

#include "core/async/completer.h"
#include "core/async/off_thread_call.h"
#include "core/db/database_error.h"
#include "core/db/database_worker.h"
#include "core/db/sql_connection.h"
#include "core/db/sql_forms.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace ravolin {

// One row of a generic query, with its column names.
struct SqlRecord {
    QStringList columns;
    QList<SqlValue> values;

    // The value of a column, NULL for a name the row does not have.
    SqlValue value(QStringView column) const;

    bool operator==(const SqlRecord&) const = default;
};

// What opening a database file does with its schema version. A new file (version 0)
// runs onCreate, an older one onUpgrade; either runs in one transaction together with
// the setting of the new version, so that a failed step leaves the file as it was.
struct DatabaseSchema {
    int version = 1;
    std::function<void(SqlConnection&, int version)> onCreate;
    std::function<void(SqlConnection&, int oldVersion, int newVersion)> onUpgrade;
};

namespace detail {

// Holds the connection for the worker thread; only that thread touches it.
struct ConnectionSlot {
    std::unique_ptr<SqlConnection> connection;

    SqlConnection& get() {
        if (!connection || !connection->isOpen()) {
            throw DatabaseClosed();
        }
        return *connection;
    }
};

// Awaits a job on a database's worker thread; the awaiting coroutine resumes on the UI thread.
template <typename T>
detail::OffThreadCall<T> workerCall(DatabaseWorker* worker, std::function<T()> body) {
    return detail::OffThreadCall<T>([worker](std::function<void()> job) { worker->post(std::move(job)); }, std::move(body));
}

} // namespace detail

// An open SQLite database file with its own worker thread. Every statement runs on
// that thread; callers await the result. Jobs run one at a time in the order given.
// Neither closing nor destroying waits for the jobs queued before: the worker finishes
// them and closes the file on its own. Made by DatabaseFactory.
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const { return !m_closed; }

    // Runs job(SqlConnection&) on the worker thread and answers its result. After
    // close() it fails with DatabaseClosed.
    template <typename Job>
    auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job&, SqlConnection&>> {
        using T = std::invoke_result_t<Job&, SqlConnection&>;
        if (m_closed) {
            throw DatabaseClosed();
        }
        std::function<T()> body = [slot = m_slot, job = std::move(job)]() mutable -> T { return job(slot->get()); };
        co_return co_await detail::workerCall<T>(m_worker.get(), std::move(body));
    }

    // run() inside one transaction.
    template <typename Job>
    auto transaction(Job job) -> QCoro::Task<std::invoke_result_t<Job&, SqlConnection&>> {
        return run([job = std::move(job)](SqlConnection& connection) mutable {
            return connection.transaction([&] { return job(connection); });
        });
    }

    // Runs job(SqlConnection&, const Item&) for each item in order, all in one
    // transaction: a burst of writes costs one commit rather than one per item, and
    // either every item is applied or none. Answers the jobs' results in order.
    template <typename Item, typename Job>
    auto batch(QList<Item> items, Job job) {
        using R = std::invoke_result_t<Job&, SqlConnection&, const Item&>;
        using Result = std::conditional_t<std::is_void_v<R>, void, QList<R>>;
        return transaction([items = std::move(items), job = std::move(job)](SqlConnection& connection) mutable -> Result {
            // Read through a const view: the caller may still share the list, which a
            // non-const walk would copy item by item.
            if constexpr (std::is_void_v<R>) {
                for (const Item& item : std::as_const(items)) {
                    job(connection, item);
                }
            } else {
                QList<R> results;
                results.reserve(items.size());
                for (const Item& item : std::as_const(items)) {
                    results.emplace_back(job(connection, item));
                }
                return results;
            }
        });
    }

    // One statement; answers the rows that it changed.
    QCoro::Task<int> execute(QString sql, QList<SqlValue> values = {});
    // One query; answers its rows.
    QCoro::Task<QList<SqlRecord>> query(QString sql, QList<SqlValue> values = {});
    // Statements in one transaction; answers the rows each changed.
    QCoro::Task<QList<int>> batch(QList<SqlStep> steps);

    // Makes the close leave the file as it is, journal files included (no checkpoint into
    // it): for a damaged file kept for saving by hand. Runs after the jobs already given.
    void keepFileAsIs();

    // Lets the jobs already given finish, then closes the file; completes once the file
    // is closed, so that it can then be moved or deleted.
    QCoro::Task<> close();

    // Completes once the worker has closed the file, after close() or after this object
    // is destroyed; it outlives the object.
    SharedFuture<void> whenFileClosed() const { return m_fileClosed.future(); }

private:
    friend class DatabaseFactory;
    explicit Database(QString path);

    // Opens the file on the worker and brings its schema to the wanted version.
    QCoro::Task<> openFile(DatabaseSchema schema);

    QString m_path;
    std::shared_ptr<detail::ConnectionSlot> m_slot = std::make_shared<detail::ConnectionSlot>();
    std::unique_ptr<DatabaseWorker> m_worker = std::make_unique<DatabaseWorker>();
    Completer<void> m_fileClosed;
    bool m_closed = false;
};

} // namespace ravolin
