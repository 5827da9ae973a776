#pragma once

#include "core/async/serial_queue.h"
#include "core/db/database_factory.h"
#include "core/util/error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace ravolin {

// A file or folder of the media image cache that could not be made, written or deleted.
class MediaCacheError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("MediaCacheError"); }
};

// How much the media image cache keeps.
struct MediaCacheLimits {
    // The most images kept; the least recently used beyond it are evicted.
    int maxObjects = 500;
    // An image not used for this long is evicted.
    std::chrono::hours stalePeriod{24 * 30};
};

// The disk side of the media image cache: one file per image in a folder, and an index
// in an SQLite file in the same folder that records when each was last used. Files are
// named by a hash of their key, so neither a key nor an address (both come from the
// server) ever chooses a path. Steps run one at a time in the order they were asked
// for; their disk work runs on the index's worker thread.
class MediaCacheIndex {
public:
    MediaCacheIndex(QString folder, MediaCacheLimits limits);

    const QString& folder() const { return m_folder; }
    // The file an image of key is kept in.
    QString filePath(const QString& key) const;

    // The bytes kept under key, now marked as used at now; none when nothing is kept or
    // the image was last used longer ago than the stale period.
    QCoro::Task<std::optional<QByteArray>> lookup(QString key, QDateTime now);
    // Keeps bytes under key as used at now, then evicts the stale images and the least
    // recently used ones beyond the limit.
    QCoro::Task<> store(QString key, QByteArray bytes, QDateTime now);
    // Deletes the index and everything else in the folder; the next step starts afresh.
    QCoro::Task<> clear();

private:
    QCoro::Task<std::shared_ptr<Database>> open();
    QCoro::Task<std::optional<QByteArray>> lookupStep(QString key, QDateTime now);
    QCoro::Task<> storeStep(QString key, QByteArray bytes, QDateTime now);
    QCoro::Task<> clearStep();
    qint64 staleBefore(const QDateTime& now) const;

    QString m_folder;
    MediaCacheLimits m_limits;
    DatabaseFactory m_databases;
    std::shared_ptr<Database> m_database;
    // How many entries the open index holds, once counted; read and written only by the
    // index's jobs on its worker thread.
    std::shared_ptr<std::optional<qint64>> m_entryCount = std::make_shared<std::optional<qint64>>();
    SerialQueue m_queue;
};

} // namespace ravolin
