/*
 * Decodes pictures at a capped size and lets all who ask for the same key share one image. The map
 * holds weak pointers to finished images and the futures of running loads, so it keeps no finished
 * picture alive itself. load() hands out a held image, joins a running load or starts a new one.
 * When the last holder lets go or a load fails, a microtask removes the entry, unless the key has
 * come into use again by then.
 */
#include "core/ui/resized_image_provider.h"

#include "core/async/microtask.h"
#include "core/async/worker_pool.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

using SharedImage = std::shared_ptr<const QImage>;

// An entry is in use while image can still be locked or loading has not completed; with neither,
// evictIfUnused() may erase it.
struct CacheEntry {
    std::weak_ptr<const QImage> image;
    SharedFuture<SharedImage> loading;
};

// Decoded pictures by key, UI thread only.
QHash<ResizedImageKey, CacheEntry>& cache() {
    static QHash<ResizedImageKey, CacheEntry> entries;
    return entries;
}

void evictIfUnused(const ResizedImageKey& key) {
    auto found = cache().find(key);
    // Checked at the time of the call, since a new load for the key may have started after the
    // eviction was posted.
    if (found != cache().end() && found->image.expired() && !(found->loading.isValid() && !found->loading.isCompleted())) {
        cache().erase(found);
    }
}

QCoro::Task<QImage> fetchAndDecode(std::shared_ptr<const ImageSource> inner, int cap) {
    const QByteArray bytes = co_await inner->loadBytes();
    // Decoding a large photo takes a while: off the UI thread, and off Qt's own pool, whose
    // few threads every frame's split fills wait for.
    QImage image = co_await runOnWorker([bytes, cap] { return ResizedImageProvider::decode(bytes, cap); });
    if (image.isNull()) {
        // decode() reports failure as a null image; thrown here, it takes the same path as a
        // failed fetch.
        throw ImageUndecodable(QStringLiteral("picture does not decode"));
    }
    co_return image;
}

QCoro::Task<SharedImage> loadAndDecode(std::shared_ptr<const ImageSource> inner, ResizedImageKey key) {
    QImage image;
    try {
        image = co_await fetchAndDecode(std::move(inner), key.cap);
    } catch (...) {
        // The failed load is forgotten, so that the next view tries again.
        postMicrotask([key] { evictIfUnused(key); });
        throw;
    }
    // The custom deleter is how the map learns that the last strong pointer is gone.
    SharedImage shared(new QImage(std::move(image)), [key](const QImage* dropped) {
        delete dropped;
        // The last view let go: drop the entry once the current step has ended.
        postMicrotask([key] { evictIfUnused(key); });
    });
    CacheEntry& entry = cache()[key];
    entry.image = shared;
    // The finished future is let go, since its result is a strong pointer that would keep the
    // image from expiring.
    entry.loading = {};
    co_return shared;
}

} // namespace

ResizedImageProvider::ResizedImageProvider(std::shared_ptr<const ImageSource> inner, int cap)
    : m_inner(std::move(inner)), m_cap(cap) {}

ResizedImageKey ResizedImageProvider::key() const {
    return {m_inner ? m_inner->key() : QString(), m_cap};
}

SharedFuture<SharedImage> ResizedImageProvider::load() const {
    const ResizedImageKey imageKey = key();
    CacheEntry& entry = cache()[imageKey];
    if (SharedImage held = entry.image.lock()) {
        // A held image is wrapped in a future that is already completed, so callers wait in the
        // same way in each case.
        Completer<SharedImage> ready;
        ready.complete(std::move(held));
        return ready.future();
    }
    if (entry.loading.isValid() && !entry.loading.isCompleted()) {
        return entry.loading;
    }
    auto future = share(loadAndDecode(m_inner, imageKey));
    if (!future.isCompleted()) {
        // Looked up afresh, because the coroutine has run up to its first suspension and may have
        // changed the map, which can invalidate entry.
        cache()[imageKey].loading = future;
    } else {
        // The load ended without suspending. After a success the future still holds the image and
        // the entry stays; after a failure the empty entry goes.
        evictIfUnused(imageKey);
    }
    return future;
}

QSize ResizedImageProvider::targetSize(const QSize& full, int cap) {
    const int shorter = std::min(full.width(), full.height());
    if (shorter <= 0) {
        return full;
    }
    // 4000 by 3000 at cap 300 gives a scale of 0.1 and thus 400 by 300; a shorter side of 200
    // gives 1.0 and keeps its size. The lower bound of 1 matters for a cap of 0, which would
    // otherwise give an empty size.
    const double scale = std::min(1.0, static_cast<double>(cap) / shorter);
    return {std::max(1, static_cast<int>(std::lround(full.width() * scale))),
            std::max(1, static_cast<int>(std::lround(full.height() * scale)))};
}

QImage ResizedImageProvider::decode(const QByteArray& bytes, int cap) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    if (full.isValid()) {
        // Set before read(), so that the reader scales as part of decoding. If the size cannot be
        // told beforehand, the picture is decoded at full size.
        reader.setScaledSize(targetSize(full, cap));
    }
    return reader.read();
}

int ResizedImageProvider::cachedCount() {
    return static_cast<int>(cache().size());
}

} // namespace ravolin
