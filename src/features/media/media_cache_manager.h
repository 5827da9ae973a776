#pragma once

#include "core/state/provider.h"
#include "core/util/error.h"

#include <QCoroTask>
#include <QStandardPaths>
#include <QString>
#include <memory>

namespace ravolin {

class MediaCacheError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("MediaCacheError"); }
};

// The disk cache of downloaded media images, one folder for the whole app.
class MediaCacheManager {
public:
    // The cache's key; its files live in a folder of this name in the cache folder.
    static inline const QString kCacheKey = QStringLiteral("ravolinMedia");

    // Creates folder when it is missing.
    explicit MediaCacheManager(QString folder);
    virtual ~MediaCacheManager() = default;

    const QString& folder() const { return m_folder; }

    // Deletes every cached file; fails with MediaCacheError when one stays.
    virtual QCoro::Task<> emptyCache();

private:
    QString m_folder;
};

// The one media cache of the app, in the application cache folder.
inline const Provider<std::shared_ptr<MediaCacheManager>> mediaCacheManagerProvider{
    [](Ref&) -> std::shared_ptr<MediaCacheManager> {
        return std::make_shared<MediaCacheManager>(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                                   QLatin1Char('/') + MediaCacheManager::kCacheKey);
    },
    "mediaCacheManagerProvider"};

} // namespace ravolin
