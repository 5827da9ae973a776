#include "core/ui/picture_cache.h"

#include "core/async/detach.h"

namespace ravolin {

PictureCache::PictureCache(std::function<void()> loaded) : m_loaded(std::move(loaded)) {}

const QImage* PictureCache::picture(const std::shared_ptr<const ImageSource>& source, int cap, std::function<void()> onFailed) {
    const ResizedImageKey key{source->key(), cap};
    const auto found = m_entries.constFind(key);
    if (found != m_entries.cend()) {
        return found->image ? found->image.get() : nullptr;
    }
    m_entries.insert(key, Entry{nullptr, true});
    detach(load(key, ResizedImageProvider(source, cap), std::move(onFailed)), QStringLiteral("list picture not loaded"));
    return nullptr;
}

QCoro::Task<> PictureCache::load(ResizedImageKey key, ResizedImageProvider provider, std::function<void()> onFailed) {
    std::shared_ptr<const QImage> image;
    try {
        image = co_await m_lifetime.guard(provider.load());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // The entry stays empty, so that a picture that cannot be had is not asked for again.
    }
    const bool shown = image && !image->isNull();
    m_entries.insert(key, Entry{shown ? image : nullptr, false});
    if (!shown && onFailed) {
        onFailed();
    }
    if (m_loaded) {
        m_loaded();
    }
}

void PictureCache::trim(qsizetype keep) {
    for (auto it = m_entries.begin(); it != m_entries.end() && m_entries.size() > keep;) {
        it = it->loading ? std::next(it) : m_entries.erase(it);
    }
}

} // namespace ravolin
