/*
 * Answers image bytes from the disk index or, when it has none, over HTTP, and then keeps the
 * download. Concurrent fetches of a key await one shared load, which stays in m_loads until
 * forgetWhenDone removes it. Each load carries the generation it began in, so that emptying the
 * cache stops it from storing afterwards. Waits after which a member is used go through
 * m_lifetime.guard, and LifetimeEnded has to pass every catch-all on its way out.
 */
#include "features/media/media_cache_manager.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/net/api_error.h"
#include "core/util/log.h"
#include "features/media/chat_media_preparer.h"
#include "features/media/media_http_client.h"

#include <QDir>

namespace ravolin {

namespace {

// The index's steps touch the index after their awaits: each holds it until it ends.
QCoro::Task<std::optional<QByteArray>> lookupIn(std::shared_ptr<MediaCacheIndex> index, QString key, QDateTime now) {
    co_return co_await index->lookup(std::move(key), std::move(now));
}

QCoro::Task<> storeIn(std::shared_ptr<MediaCacheIndex> index, QString key, QByteArray bytes, QDateTime now) {
    co_await index->store(std::move(key), std::move(bytes), std::move(now));
}

QCoro::Task<> clearIn(std::shared_ptr<MediaCacheIndex> index) {
    co_await index->clear();
}

} // namespace

std::shared_ptr<MediaCacheManager> createMediaCacheManager(Ref& ref, const std::function<QString()>& base) {
    return std::make_shared<MediaCacheManager>(QDir(base()).filePath(MediaCacheManager::kCacheKey), ref.read(clockProvider),
                                               ref.read(timerFactoryProvider));
}

MediaCacheManager::MediaCacheManager(QString folder, std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers,
                                     MediaCacheLimits limits)
    : m_clock(clock), m_index(std::make_shared<MediaCacheIndex>(std::move(folder), limits)),
      m_http(QUrl(), MediaHttpClient::kTimeouts, std::move(timers), clock) {}

MediaCacheManager::~MediaCacheManager() = default;

QCoro::Task<QByteArray> MediaCacheManager::fetch(const QUrl& url, const QString& cacheKey) {
    const QString key = cacheKey;
    SharedFuture<QByteArray> running = m_loads.value(key);
    if (!running.isValid()) {
        running = share(load(url, key, m_generation));
        // Inserted before forgetWhenDone starts: for a load that is already done, that could run
        // to its end at once, and an entry added later would stay.
        m_loads.insert(key, running);
        detach(forgetWhenDone(key, running), QStringLiteral("media cache: load not forgotten"));
    }
    co_return co_await running;
}

QCoro::Task<QByteArray> MediaCacheManager::load(QUrl url, QString key, quint64 generation) {
    try {
        if (std::optional<QByteArray> kept = co_await m_lifetime.guard(lookupIn(m_index, key, m_clock->now()))) {
            co_return *kept;
        }
    } catch (const LifetimeEnded&) {
        // Swallowing this would let the load go on using members of a cache that is gone.
        throw;
    } catch (...) {
        // An index that fails counts as a miss, and the download follows.
        logFailure(QStringLiteral("media cache: lookup failed"), std::current_exception());
    }
    QByteArray bytes = co_await m_lifetime.guard(download(url));
    // A load begun at generation 0 finds 1 here if the cache was emptied during its download; it
    // returns the bytes without storing them.
    if (generation == m_generation) {
        try {
            co_await m_lifetime.guard(storeIn(m_index, key, bytes, m_clock->now()));
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(QStringLiteral("media cache: image not kept"), std::current_exception());
        }
    }
    co_return bytes;
}

QCoro::Task<> MediaCacheManager::forgetWhenDone(QString key, SharedFuture<QByteArray> running) {
    try {
        co_await m_lifetime.guard(running);
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // The fetches waiting for it have the failure; here it only ends the load.
    }
    // A newer load of the key may have taken the place meanwhile.
    if (m_loads.value(key) == running) {
        m_loads.remove(key);
    }
}

QCoro::Task<QByteArray> MediaCacheManager::download(QUrl url) {
    HttpRequest request{QByteArrayLiteral("GET"), {}, {}, {}, std::nullopt};
    request.url = std::move(url);
    // A media file, not a JSON answer: as large as the largest attachment may be.
    request.maxResponseBytes = ChatMediaPreparer::kMaxVideoBytes;
    try {
        HttpResponse response = co_await m_http.send(std::move(request), CancelToken());
        co_return std::move(response.body);
    } catch (const HttpFailure& failure) {
        // Callers of fetch thus see an ApiError rather than the transport's own failure.
        throw ApiError::fromHttpFailure(failure);
    }
}

QCoro::Task<> MediaCacheManager::emptyCache() {
    // Raised before the wait, so a load whose download ends during the clearing already skips its
    // store. No member is used after the wait, which is why it needs no guard.
    ++m_generation;
    co_await clearIn(m_index);
}

} // namespace ravolin
