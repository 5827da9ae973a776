#include "core/db/database.h"

namespace ravolin {

SqlValue SqlRecord::value(QStringView column) const {
    const qsizetype index = columns.indexOf(column);
    return index >= 0 ? values.value(index) : SqlValue();
}

Database::Database(QString path) : m_path(std::move(path)) {}

Database::~Database() {
    // Close on the worker, behind whatever is still queued. Returns at once: the worker
    // runs those jobs, closes the file and ends its thread on its own.
    m_worker->post([slot = m_slot, closed = m_fileClosed]() mutable {
        slot->connection.reset();
        postToUi([closed = std::move(closed)] { closed.complete(); });
    });
}

QCoro::Task<> Database::openFile(DatabaseSchema schema) {
    co_await detail::workerCall<void>(m_worker.get(), [path = m_path, schema = std::move(schema), slot = m_slot] {
        std::unique_ptr<SqlConnection> connection = SqlConnection::open(path);
        const int fileVersion = connection->userVersion();
        if (fileVersion > schema.version) {
            throw DatabaseVersionTooNew(fileVersion, schema.version);
        }
        // Write-ahead logging: a commit appends to one file, and a crash at any moment
        // leaves the last committed state. Every commit is synced to disk before it counts
        // (a power cut loses no committed message), whatever a distribution's SQLite
        // build chose as its defaults.
        connection->executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
        connection->executeScript(QStringLiteral("PRAGMA synchronous = FULL"));
        if (fileVersion != schema.version) {
            connection->transaction([&] {
                if (fileVersion == 0) {
                    if (schema.onCreate) {
                        schema.onCreate(*connection, schema.version);
                    }
                } else if (schema.onUpgrade) {
                    schema.onUpgrade(*connection, fileVersion, schema.version);
                }
                connection->setUserVersion(schema.version);
            });
        }
        slot->connection = std::move(connection);
    });
}

QCoro::Task<int> Database::execute(QString sql, QList<SqlValue> values) {
    co_return co_await run([sql = std::move(sql), values = std::move(values)](SqlConnection& connection) {
        return connection.execute(SqlStep{sql, values});
    });
}

QCoro::Task<QList<SqlRecord>> Database::query(QString sql, QList<SqlValue> values) {
    co_return co_await run([sql = std::move(sql), values = std::move(values)](SqlConnection& connection) {
        SqlQuery q = connection.query(SqlStep{sql, values});
        QList<SqlRecord> records;
        QStringList columns;
        while (q.next()) {
            const SqlRow row = q.row();
            const int count = row.columnCount();
            if (columns.isEmpty()) {
                columns.reserve(count);
                for (int i = 0; i < count; ++i) {
                    columns << row.columnName(i);
                }
            }
            SqlRecord record{columns, {}};
            record.values.reserve(count);
            for (int i = 0; i < count; ++i) {
                record.values << row.value(i);
            }
            records << std::move(record);
        }
        return records;
    });
}

QCoro::Task<QList<int>> Database::batch(QList<SqlStep> steps) {
    co_return co_await batch(std::move(steps), [](SqlConnection& connection, const SqlStep& step) {
        return connection.execute(step);
    });
}

void Database::keepFileAsIs() {
    m_worker->post([slot = m_slot] {
        if (slot->connection) {
            slot->connection->keepFileAsIsOnClose();
        }
    });
}

QCoro::Task<> Database::close() {
    if (m_closed) {
        co_return;
    }
    m_closed = true;
    // A copy: the object may be destroyed while the close waits for the worker.
    const Completer<void> closed = m_fileClosed;
    co_await detail::workerCall<void>(m_worker.get(), [slot = m_slot] { slot->connection.reset(); });
    closed.complete();
}

} // namespace ravolin
