#include "features/media/media_cache_manager.h"

#include <QDir>

namespace ravolin {

MediaCacheManager::MediaCacheManager(QString folder) : m_folder(std::move(folder)) {
    QDir().mkpath(m_folder);
}

QCoro::Task<> MediaCacheManager::emptyCache() {
    QDir folder(m_folder);
    if (!folder.exists()) {
        co_return;
    }
    bool complete = true;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                  : QFile::remove(entry.filePath());
        complete = complete && removed;
    }
    if (!complete) {
        throw MediaCacheError(QStringLiteral("a cached file could not be deleted"));
    }
}

} // namespace ravolin
