#pragma once

#include "features/feed/post_publisher.h"

#include <QHash>
#include <QWidget>
#include <functional>

namespace ravolin {

class ProgressSpinner;

// The photos and videos of a post being written, as 96 px tiles in rows ("draft-" +
// index): the photo, or a video's thumbnail with its play mark and length, cut to cover
// the tile (an image mark when the file cannot be shown), each with its remove button
// ("remove-" + index). One more tile turns while videos are being prepared
// ("preparingVideo").
class DraftTiles final : public QWidget {
    Q_OBJECT
public:
    // A tile's side and the space between tiles.
    static constexpr int kTile = 96;
    static constexpr int kGap = 8;

    explicit DraftTiles(std::function<void(int index)> onRemove, QWidget* parent = nullptr);

    // Shows items in order; their remove buttons are off while busy.
    void showItems(const ComposeItems& items, bool preparing, bool busy);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Tile;

    int tileCount() const;
    void placeTiles();

    std::function<void(int)> m_onRemove;
    QHash<const ComposeItem*, Tile*> m_tiles;
    QList<Tile*> m_order;
    ProgressSpinner* m_spinner;
    QWidget* m_spinnerTile;
};

} // namespace ravolin
