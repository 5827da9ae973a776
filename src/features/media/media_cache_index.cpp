#include "features/media/media_cache_index.h"

#include "core/async/worker_pool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The index's file inside the cache folder; image files are 64 hex digits long, so no
// image can take its name or one of its journals'.
const QString kIndexFileName = u"index.db"_s;

DatabaseSchema indexSchema() {
    DatabaseSchema schema;
    schema.version = 1;
    schema.onCreate = [](SqlConnection& connection, int) {
        // used_at: the last use in milliseconds since the epoch, for the stale period;
        // use_order: a counter that orders uses exactly, also within one millisecond.
        connection.executeScript(u"CREATE TABLE cache_entries ("
                                 "cache_key TEXT PRIMARY KEY NOT NULL, "
                                 "used_at INTEGER NOT NULL, "
                                 "use_order INTEGER NOT NULL);"
                                 "CREATE INDEX cache_entries_used_at ON cache_entries (used_at);"
                                 "CREATE INDEX cache_entries_use_order ON cache_entries (use_order);"_s);
    };
    return schema;
}

// The next value of use_order, taken inside the statement that sets it.
const QString kNextUseOrder = u"(SELECT COALESCE(MAX(use_order), 0) + 1 FROM cache_entries)"_s;

// Deletes what folder holds, without following links; a folder that is gone holds nothing.
void deleteEverythingIn(const QString& path) {
    const QDir folder(path);
    if (!folder.exists()) {
        return;
    }
    bool complete = true;
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                  : QFile::remove(entry.filePath());
        complete = complete && removed;
    }
    if (!complete) {
        throw MediaCacheError(u"a cached file could not be deleted"_s);
    }
}

QString imageFilePath(const QString& folder, const QString& key) {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(QString::fromLatin1(digest));
}

} // namespace

MediaCacheIndex::MediaCacheIndex(QString folder, MediaCacheLimits limits)
    : m_folder(std::move(folder)), m_limits(limits) {}

QString MediaCacheIndex::filePath(const QString& key) const {
    return imageFilePath(m_folder, key);
}

QCoro::Task<std::optional<QByteArray>> MediaCacheIndex::lookup(QString key, QDateTime now) {
    return m_queue.run<std::optional<QByteArray>>([this, key, now] { return lookupStep(key, now); });
}

QCoro::Task<> MediaCacheIndex::store(QString key, QByteArray bytes, QDateTime now) {
    return m_queue.run<void>([this, key, bytes, now] { return storeStep(key, bytes, now); });
}

QCoro::Task<> MediaCacheIndex::clear() {
    return m_queue.run<void>([this] { return clearStep(); });
}

qint64 MediaCacheIndex::staleBefore(const QDateTime& now) const {
    return now.toMSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::milliseconds>(m_limits.stalePeriod).count();
}

QCoro::Task<std::shared_ptr<Database>> MediaCacheIndex::open() {
    // Copies go to co_return: QCoro moves out of a named value given to it, and the
    // member would be left empty.
    if (m_database && m_database->isOpen()) {
        co_return std::shared_ptr<Database>(m_database);
    }
    co_await runOnWorker([folder = m_folder] {
        if (!QDir().mkpath(folder)) {
            throw MediaCacheError(u"cache folder not created"_s);
        }
    });
    m_database = co_await m_databases.openDatabase(QDir(m_folder).filePath(kIndexFileName), indexSchema());
    m_entryCount = std::make_shared<std::optional<qint64>>();
    co_return std::shared_ptr<Database>(m_database);
}

QCoro::Task<std::optional<QByteArray>> MediaCacheIndex::lookupStep(QString key, QDateTime now) {
    const std::shared_ptr<Database> database = co_await open();
    co_return co_await database->run([key, path = filePath(key), nowMs = now.toMSecsSinceEpoch(),
                                      staleBeforeMs = staleBefore(now)](SqlConnection& connection) -> std::optional<QByteArray> {
        std::optional<qint64> usedAt;
        {
            SqlQuery query = connection.query(u"SELECT used_at FROM cache_entries WHERE cache_key = ?"_s, key);
            if (query.next()) {
                usedAt = query.row().integer("used_at");
            }
        }
        if (!usedAt || *usedAt < staleBeforeMs) {
            return std::nullopt;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Gone behind the index's back: fetched again, and stored over its entry.
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        connection.execute(u"UPDATE cache_entries SET used_at = ?, use_order = "_s + kNextUseOrder + u" WHERE cache_key = ?"_s,
                           nowMs, key);
        return bytes;
    });
}

QCoro::Task<> MediaCacheIndex::storeStep(QString key, QByteArray bytes, QDateTime now) {
    const std::shared_ptr<Database> database = co_await open();
    co_await database->run([folder = m_folder, key, bytes, path = filePath(key), nowMs = now.toMSecsSinceEpoch(),
                            staleBeforeMs = staleBefore(now), maxObjects = m_limits.maxObjects,
                            entries = m_entryCount](SqlConnection& connection) {
        // Written whole or not at all: a reader never sees half an image.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw MediaCacheError(u"image file not written"_s);
        }
        // Each step costs lookups by index, however many images are kept: the count is
        // read once per open index and kept up to date after.
        const auto [evicted, kept] = connection.transaction([&] {
            if (!*entries) {
                SqlQuery count = connection.query(u"SELECT COUNT(*) AS n FROM cache_entries"_s);
                *entries = count.next() ? count.row().integer("n") : 0;
            }
            bool added = false;
            {
                SqlQuery known = connection.query(u"SELECT 1 FROM cache_entries WHERE cache_key = ?"_s, key);
                added = !known.next();
            }
            connection.execute(u"INSERT INTO cache_entries (cache_key, used_at, use_order) VALUES (?, ?, "_s + kNextUseOrder +
                                   u") ON CONFLICT (cache_key) DO UPDATE SET used_at = excluded.used_at, "
                                   "use_order = excluded.use_order"_s,
                               key, nowMs);
            const qint64 kept = **entries + (added ? 1 : 0);
            // The stale images, and the least recently used beyond the limit.
            QStringList keys;
            SqlQuery query = connection.query(u"SELECT cache_key FROM cache_entries WHERE used_at < ? "
                                              "UNION SELECT cache_key FROM (SELECT cache_key FROM cache_entries "
                                              "ORDER BY use_order LIMIT ?)"_s,
                                              staleBeforeMs, std::max<qint64>(kept - maxObjects, 0));
            while (query.next()) {
                keys << query.row().text("cache_key");
            }
            return std::pair(keys, kept);
        });
        **entries = kept;
        for (const QString& victim : evicted) {
            const QString victimPath = imageFilePath(folder, victim);
            // An entry whose file stays keeps its place, and goes with a later eviction.
            if (QFile::remove(victimPath) || !QFileInfo::exists(victimPath)) {
                **entries -= connection.execute(u"DELETE FROM cache_entries WHERE cache_key = ?"_s, victim);
            }
        }
    });
}

QCoro::Task<> MediaCacheIndex::clearStep() {
    // Closes the open index first, behind the statements already given to it.
    co_await m_databases.deleteDatabase(QDir(m_folder).filePath(kIndexFileName));
    m_database.reset();
    co_await runOnWorker([folder = m_folder] { deleteEverythingIn(folder); });
}

} // namespace ravolin
