#pragma once

#include "features/feed/post.h"

#include <QList>
#include <QWidget>
#include <functional>

namespace ravolin {

class PostMediaTile;
class ProviderContainer;

// A post's photos and videos as a grid that does not scroll by itself, 2 px between
// tiles both ways: one column of a tile 1.25 times as wide as high for one medium, two
// columns of squares for two to four, three columns for more. Tiles are "thumb-" + index.
class PostMediaGallery final : public QWidget {
    Q_OBJECT
public:
    // The space between tiles.
    static constexpr int kGap = 2;
    // Width over height of the tile of a single medium.
    static constexpr qreal kSingleAspect = 1.25;

    PostMediaGallery(ProviderContainer& container, std::function<void(int index)> onOpen, QWidget* parent = nullptr);

    void showPost(const Post& post);
    static int columnsFor(int count);
    int columns() const { return columnsFor(int(m_tiles.size())); }
    PostMediaTile* tile(int index) const { return m_tiles.value(index); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize tileSize(int width) const;
    void placeTiles();

    ProviderContainer& m_container;
    std::function<void(int)> m_onOpen;
    QList<PostMediaTile*> m_tiles;
};

} // namespace ravolin
