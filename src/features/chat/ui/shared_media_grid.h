#pragma once

#include "features/chat/data/chat_media.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QGridLayout;

namespace ravolin {

class CachedImageLoader;

// Square tiles of shared photos and videos ("sharedMedia-" + media id), four to a row.
// A tile whose picture cannot be loaded asks once for fresh links of its item.
class SharedMediaGrid final : public QWidget {
    Q_OBJECT
public:
    SharedMediaGrid(std::shared_ptr<CachedImageLoader> images, QWidget* parent = nullptr);

    // Shows media; a tap calls onTap with the tile's index, a failed tile onFailed.
    void setMedia(const QList<ChatMedia>& media, std::function<void(int index)> onTap, std::function<void(int index)> onFailed);
    int tileCount() const { return static_cast<int>(m_shown.size()); }

private:
    std::shared_ptr<CachedImageLoader> m_images;
    QGridLayout* m_grid;
    QList<ChatMedia> m_shown;
    std::function<void(int)> m_onTap;
    std::function<void(int)> m_onFailed;
};

} // namespace ravolin
