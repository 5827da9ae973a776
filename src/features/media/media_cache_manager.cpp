#include "features/media/media_cache_manager.h"

#include "core/async/time_providers.h"
#include "core/net/api_error.h"
#include "core/util/log.h"

#include <QDir>

namespace ravolin {

std::shared_ptr<MediaCacheManager> createMediaCacheManager(Ref& ref, const std::function<QString()>& base) {
    return std::make_shared<MediaCacheManager>(QDir(base()).filePath(MediaCacheManager::kCacheKey), ref.read(clockProvider),
                                               ref.read(timerFactoryProvider));
}

MediaCacheManager::MediaCacheManager(QString folder, std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers,
                                     MediaCacheLimits limits)
    : m_clock(clock), m_index(std::move(folder), limits), m_http(QUrl(), HttpTimeouts{}, std::move(timers), clock) {}

MediaCacheManager::~MediaCacheManager() = default;

QCoro::Task<QByteArray> MediaCacheManager::fetch(const QUrl& url, const QString& cacheKey) {
    const QString key = cacheKey;
    SharedFuture<QByteArray> running = m_loads.value(key);
    if (!running.isValid()) {
        running = share(load(shared_from_this(), url, key, m_generation));
        m_loads.insert(key, running);
        running.onComplete([weak = weak_from_this(), key, running] {
            const auto self = weak.lock();
            if (self && self->m_loads.value(key) == running) {
                self->m_loads.remove(key);
            }
        });
    }
    co_return co_await running;
}

QCoro::Task<QByteArray> MediaCacheManager::load(std::shared_ptr<MediaCacheManager> self, QUrl url, QString key,
                                                quint64 generation) {
    try {
        if (std::optional<QByteArray> kept = co_await self->m_index.lookup(key, self->m_clock->now())) {
            co_return *kept;
        }
    } catch (...) {
        logFailure(QStringLiteral("media cache: lookup failed"), std::current_exception());
    }
    QByteArray bytes = co_await self->download(url);
    if (generation == self->m_generation) {
        try {
            co_await self->m_index.store(key, bytes, self->m_clock->now());
        } catch (...) {
            logFailure(QStringLiteral("media cache: image not kept"), std::current_exception());
        }
    }
    co_return bytes;
}

QCoro::Task<QByteArray> MediaCacheManager::download(QUrl url) {
    HttpRequest request{QByteArrayLiteral("GET"), {}, {}, {}, std::nullopt};
    request.url = std::move(url);
    try {
        HttpResponse response = co_await m_http.send(std::move(request), CancelToken());
        co_return std::move(response.body);
    } catch (const HttpFailure& failure) {
        throw ApiError::fromHttpFailure(failure);
    }
}

QCoro::Task<> MediaCacheManager::emptyCache() {
    // The index's step touches the cache after its await: the last owner may let go meanwhile.
    const auto self = shared_from_this();
    ++m_generation;
    co_await m_index.clear();
}

} // namespace ravolin
