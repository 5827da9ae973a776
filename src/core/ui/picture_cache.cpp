/*
 * Keeps decoded pictures for a view that asks for them while painting. The first ask for a key
 * inserts an empty entry and starts a detached load; when that ends, the entry is filled or left
 * empty and m_loaded runs, so that the next paint finds the outcome. Each ask stamps its entry
 * from a rising counter, by which trim() picks the oldest.
 */
#include "core/ui/picture_cache.h"

#include "core/async/detach.h"

#include <algorithm>

namespace ravolin {

PictureCache::PictureCache(std::function<void()> loaded) : m_loaded(std::move(loaded)) {}

const QImage* PictureCache::picture(const std::shared_ptr<const ImageSource>& source, int cap, std::function<void()> onFailed) {
    const ResizedImageKey key{source->key(), cap};
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        found->used = ++m_asks;
        // Null stands for a running load as well as a failed one. The entry owns the image, so the
        // raw pointer is good while the entry stays.
        return found->image ? found->image.get() : nullptr;
    }
    // Inserted before the load starts: later asks then find it, and a load that ends at once does
    // not get its result overwritten.
    m_entries.insert(key, Entry{nullptr, true, ++m_asks});
    detach(load(key, ResizedImageProvider(source, cap), std::move(onFailed)), QStringLiteral("list picture not loaded"));
    return nullptr;
}

QCoro::Task<> PictureCache::load(ResizedImageKey key, ResizedImageProvider provider, std::function<void()> onFailed) {
    std::shared_ptr<const QImage> image;
    try {
        image = co_await m_lifetime.guard(provider.load());
    } catch (const LifetimeEnded&) {
        // The cache is ending, so none of its members may be touched below.
        throw;
    } catch (...) {
        // The entry stays empty, so that a picture that cannot be had is not asked for again.
    }
    const bool shown = image && !image->isNull();
    Entry& entry = m_entries[key];
    entry.image = shown ? image : nullptr;
    entry.loading = false;
    if (!shown && onFailed) {
        onFailed();
    }
    if (m_loaded) {
        m_loaded();
    }
}

void PictureCache::trim(qsizetype keep) {
    if (m_entries.size() <= keep) {
        return;
    }
    QList<std::pair<quint64, ResizedImageKey>> loaded;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // Failed entries count as loaded here. With 5 entries, one of them loading, and keep 3,
        // the two oldest of the other four go.
        if (!it->loading) {
            loaded.append({it->used, it.key()});
        }
    }
    std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [used, key] : loaded) {
        if (m_entries.size() <= keep) {
            break;
        }
        m_entries.remove(key);
    }
}

} // namespace ravolin
