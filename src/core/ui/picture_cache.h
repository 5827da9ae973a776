#pragma once

#include "core/async/lifetime.h"
#include "core/ui/resized_image_provider.h"

#include <QHash>
#include <QImage>
#include <functional>
#include <memory>

namespace ravolin {

// The pictures of a view that paints its rows itself (a list of bubbles): asked for
// while painting, each loaded once and decoded at the size it is drawn, kept while the
// rows in sight need them. Loading ends with the cache.
class PictureCache {
public:
    // loaded runs after a picture arrived or failed, so that the view paints again.
    explicit PictureCache(std::function<void()> loaded);

    // The picture of source at cap px when it is there; null while it loads or when it
    // cannot be had. The first ask starts the load; onFailed runs once when it fails.
    const QImage* picture(const std::shared_ptr<const ImageSource>& source, int cap, std::function<void()> onFailed = {});
    // Drops the loaded pictures asked for least recently, down to keep (those still loading
    // stay); they load again when asked for.
    void trim(qsizetype keep);
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<const QImage> image;
        bool loading = false;
        // When it was last asked for, in asks.
        quint64 used = 0;
    };
    QCoro::Task<> load(ResizedImageKey key, ResizedImageProvider provider, std::function<void()> onFailed);

    std::function<void()> m_loaded;
    QHash<ResizedImageKey, Entry> m_entries;
    quint64 m_asks = 0;
    Lifetime m_lifetime;
};

} // namespace ravolin
