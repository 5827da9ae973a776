/*
 * Lays out a post's media as a grid whose column count follows from the number of tiles. showPost
 * first matches the tiles to the post, then fills each one and places them; a resize only places
 * them again. Height and placement share tileSize, so the tiles fit the height the grid asks for.
 */
#include "features/feed/ui/post_media_gallery.h"

#include "features/feed/ui/post_media_tile.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Corner radius of the gallery's tiles.
constexpr qreal kTileRadius = 10;

} // namespace

PostMediaGallery::PostMediaGallery(ProviderContainer& container, std::function<void(int index)> onOpen, QWidget* parent)
    : QWidget(parent), m_container(container), m_onOpen(std::move(onOpen)) {
    setObjectName(u"postGallery"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PostMediaGallery::columnsFor(int count) {
    if (count <= 1) {
        return 1;
    }
    return count <= 4 ? 2 : 3;
}

void PostMediaGallery::showPost(const Post& post) {
    const int count = int(post.images.size());
    while (m_tiles.size() > count) {
        // Surplus tiles leave from the end, so the others keep their index.
        m_tiles.takeLast()->deleteLater();
    }
    while (m_tiles.size() < count) {
        const int index = int(m_tiles.size());
        auto* tile = new PostMediaTile(m_container, kTileRadius, this);
        tile->setObjectName(u"thumb-"_s + QString::number(index));
        // The captured index stays right for the tile's whole life, since tiles come and go only
        // at the end of the list.
        tile->setOnTap([this, index] { m_onOpen(index); });
        tile->show();
        m_tiles << tile;
    }
    for (int index = 0; index < count; ++index) {
        m_tiles[index]->showMedium(post, index, index + 1, count);
    }
    // The height for the same width may have changed, which the parent's layout must learn;
    // placeTiles follows because no resize need come.
    updateGeometry();
    placeTiles();
}

QSize PostMediaGallery::tileSize(int width) const {
    const int columns = this->columns();
    // Three columns in 400 px give (400 - 2 * 2) / 3 = 132. The max keeps a width below the gaps
    // from giving a negative side.
    const int side = std::max(0, (width - kGap * (columns - 1)) / columns);
    return columns == 1 ? QSize(side, qRound(side / kSingleAspect)) : QSize(side, side);
}

int PostMediaGallery::heightForWidth(int width) const {
    if (m_tiles.isEmpty()) {
        return 0;
    }
    const int columns = this->columns();
    // Rounds up: 5 tiles in 3 columns give (5 + 2) / 3 = 2 rows.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    return rows * tileSize(width).height() + (rows - 1) * kGap;
}

QSize PostMediaGallery::sizeHint() const {
    return {400, heightForWidth(400)};
}

void PostMediaGallery::placeTiles() {
    const QSize tile = tileSize(width());
    const int columns = this->columns();
    for (int index = 0; index < m_tiles.size(); ++index) {
        const int row = index / columns;
        const int column = index % columns;
        m_tiles[index]->setGeometry(column * (tile.width() + kGap), row * (tile.height() + kGap), tile.width(), tile.height());
    }
}

void PostMediaGallery::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

} // namespace ravolin
