/*
 * Shares one open database per path within a factory, and holds back work on a file until its
 * earlier connection is closed. An open looks among the finished databases, then among the pending
 * opens, and only then starts its own, which first waits for the earlier close. Deleting and
 * moving close the file first, then change it on the worker pool. The tables of open and opening
 * databases belong to one factory; the table of closes is shared by the process and stays on the
 * UI thread.
 */
#include "core/db/database_factory.h"

#include "core/async/ui_thread.h"
#include "core/async/worker_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <sqlite3.h>

namespace ravolin {

namespace {

// The files SQLite keeps beside a database, which belong to it.
const char* const kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

QString keyOf(const QString& path) {
    // Different spellings of a path give one key: from /home/u, "x/../a.db" becomes
    // "/home/u/a.db". The file need not exist yet.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// By path, the last database opened there by any factory of the process and when its
// file is closed; an entry goes once its file is closed.
struct FileClose {
    std::weak_ptr<Database> database;
    SharedFuture<void> closed;
};

QHash<QString, FileClose>& fileCloses() {
    // Every access to the table passes here, so this check stands in for a lock.
    assertUiThread("DatabaseFactory");
    static QHash<QString, FileClose> byPath;
    return byPath;
}

void trackFileClose(const QString& key, const std::shared_ptr<Database>& database) {
    const SharedFuture<void> closed = database->whenFileClosed();
    fileCloses().insert(key, FileClose{database, closed});
    closed.onComplete([key, closed] {
        // A later open of the same path may have replaced the entry; the older close must not
        // remove the newer one.
        if (fileCloses().value(key).closed == closed) {
            fileCloses().remove(key);
        }
    });
}

// Completes once the file at key is closed by the database that was let go or closed
// there; none when there is no such database (one that is still open is shared).
SharedFuture<void> fileClosed(const QString& key) {
    const FileClose entry = fileCloses().value(key);
    const std::shared_ptr<Database> database = entry.database.lock();
    return database && database->isOpen() ? SharedFuture<void>() : entry.closed;
}

[[noreturn]] void fileFailure(const QString& what) {
    throw DatabaseError(SQLITE_IOERR, what);
}

} // namespace

QCoro::Task<std::shared_ptr<Database>> DatabaseFactory::openDatabase(QString path, DatabaseSchema schema) {
    const QString key = keyOf(path);
    if (auto open = m_open.value(key).lock(); open && open->isOpen()) {
        co_return open;
    }
    // A call that joins a pending open shares its outcome, failure included; its own schema is not
    // used.
    if (auto opening = m_opening.constFind(key); opening != m_opening.cend()) {
        co_return co_await opening.value();
    }
    // The lambda captures nothing and takes its state as parameters by value: those live in the
    // coroutine's frame, while captures would go with the temporary lambda at the first
    // suspension.
    auto opened = share([](QString filePath, DatabaseSchema fileSchema,
                           SharedFuture<void> previousClosed) -> QCoro::Task<std::shared_ptr<Database>> {
        if (previousClosed.isValid()) {
            co_await previousClosed;
        }
        std::shared_ptr<Database> database(new Database(std::move(filePath)));
        co_await database->openFile(std::move(fileSchema));
        co_return database;
    }(path, std::move(schema), fileClosed(key)));
    // Entered before the wait below, so that a second call meanwhile joins this open.
    m_opening.insert(key, opened);
    try {
        std::shared_ptr<Database> database = co_await opened;
        m_opening.remove(key);
        m_open.insert(key, database);
        trackFileClose(key, database);
        co_return database;
    } catch (...) {
        m_opening.remove(key);
        throw;
    }
}

QCoro::Task<> DatabaseFactory::closeIfOpen(const QString& path) {
    // The path is read only here, before any suspension, as the caller's string may be gone
    // afterwards.
    const QString key = keyOf(path);
    if (auto opening = m_opening.constFind(key); opening != m_opening.cend()) {
        try {
            co_await opening.value();
        } catch (...) {
            // A failed open leaves nothing to close.
        }
    }
    if (auto open = m_open.take(key).lock()) {
        co_await open->close();
    }
    // Covers what the step above cannot: a database already destroyed whose worker is still
    // finishing, or a close begun by someone else, for which close() returns at once.
    if (const SharedFuture<void> closed = fileClosed(key); closed.isValid()) {
        co_await closed;
    }
}

QCoro::Task<> DatabaseFactory::deleteDatabase(QString path) {
    co_await closeIfOpen(path);
    co_await runOnWorker([path] {
        QStringList files{path};
        for (const char* suffix : kCompanionSuffixes) {
            files << path + QLatin1StringView(suffix);
        }
        // The main file goes first, so a failure there leaves the journals untouched. Missing
        // files are skipped.
        for (const QString& file : std::as_const(files)) {
            if (QFileInfo::exists(file) && !QFile::remove(file)) {
                fileFailure(QStringLiteral("database file not deleted"));
            }
        }
    });
}

QString DatabaseFactory::databaseNameOf(const QString& fileName) {
    for (const char* suffix : kCompanionSuffixes) {
        if (fileName.endsWith(QLatin1StringView(suffix))) {
            return fileName.chopped(qsizetype(std::strlen(suffix)));
        }
    }
    return fileName;
}

QCoro::Task<> DatabaseFactory::moveDatabase(QString from, QString to) {
    co_await closeIfOpen(from);
    co_await runOnWorker([from, to] {
        if (QFileInfo::exists(to)) {
            fileFailure(QStringLiteral("target of a database move exists"));
        }
        if (!QFile::rename(from, to)) {
            fileFailure(QStringLiteral("database file not moved"));
        }
        // SQLite finds a journal by the database's name, and a write-ahead log left beside the
        // file can hold commits not yet in it.
        for (const char* suffix : kCompanionSuffixes) {
            const QString companion = from + QLatin1StringView(suffix);
            const QString target = to + QLatin1StringView(suffix);
            if (QFileInfo::exists(companion) && (QFileInfo::exists(target) || !QFile::rename(companion, target))) {
                fileFailure(QStringLiteral("database journal not moved"));
            }
        }
    });
}

} // namespace ravolin
