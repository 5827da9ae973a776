#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "core/net/http_transport.h"
#include "core/state/provider.h"
#include "core/ui/image_source.h"
#include "core/util/standard_folders.h"
#include "features/media/media_cache_index.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace ravolin {

// The app's disk cache of downloaded media images, which avatars and image views load
// through. An image is kept under its cache key (mediaCacheKey), whatever address it
// was fetched from; concurrent fetches of one key share one download. A cache that is
// destroyed ends its fetches quietly; a step of its index already running ends first.
class MediaCacheManager : public CachedImageLoader {
public:
    // The cache's name; the desktop keeps its files in a folder of this name.
    static inline const QString kCacheKey = QStringLiteral("ravolinMedia");

    // Keeps its files and index in folder, created (on the worker pool) when a fetch needs it.
    explicit MediaCacheManager(QString folder, std::shared_ptr<Clock> clock = std::make_shared<SystemClock>(),
                               std::shared_ptr<TimerFactory> timers = std::make_shared<QtTimerFactory>(),
                               MediaCacheLimits limits = {});
    ~MediaCacheManager() override;

    const QString& folder() const { return m_index->folder(); }

    // The image kept under cacheKey, else downloaded from url and kept. A failed
    // download fails as an ApiError; a cache that cannot be read or written only costs
    // the download (it is logged) and never fails the fetch.
    QCoro::Task<QByteArray> fetch(const QUrl& url, const QString& cacheKey) override;

    // Deletes every cached file and the whole index. A fetch that is running meanwhile
    // answers its image but keeps nothing. The emptying ends also when the last owner
    // of the cache lets go of it meanwhile.
    virtual QCoro::Task<> emptyCache();

private:
    QCoro::Task<QByteArray> load(QUrl url, QString key, quint64 generation);
    QCoro::Task<> forgetWhenDone(QString key, SharedFuture<QByteArray> running);
    QCoro::Task<QByteArray> download(QUrl url);

    std::shared_ptr<Clock> m_clock;
    // Shared with its running steps, which end after the cache when it goes meanwhile.
    std::shared_ptr<MediaCacheIndex> m_index;
    HttpTransport m_http;
    // The fetches running now, by key.
    QHash<QString, SharedFuture<QByteArray>> m_loads;
    // Counts the emptyings: a fetch started before one keeps nothing.
    quint64 m_generation = 0;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

// Makes the cache in the folder named kCacheKey inside the folder that base answers,
// on the container's clock and timers.
std::shared_ptr<MediaCacheManager> createMediaCacheManager(Ref& ref, const std::function<QString()>& base);

// The app's one media image cache; by default in the temporary folder (the desktop
// start-up puts it in the cache folder).
inline const Provider<std::shared_ptr<MediaCacheManager>> mediaCacheManagerProvider{
    [](Ref& ref) { return createMediaCacheManager(ref, temporaryFolder); }, "mediaCacheManagerProvider"};

} // namespace ravolin
