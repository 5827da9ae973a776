/*
 * Lays out the pictures of a post being written as square tiles that wrap into rows. showItems()
 * is the one entry for new content: it reuses the tile of an item that stays, builds tiles for new
 * items, drops the rest and then places everything. Tiles are matched by the item's address, so a
 * reused tile keeps its loaded picture while its index changes. heightForWidth() and placeTiles()
 * use the same row arithmetic and must change together, or the reserved height no longer fits the
 * tiles.
 */
#include "features/feed/ui/draft_tiles.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/ui/app_icon.h"
#include "core/ui/media_icons.h"
#include "core/ui/progress_spinner.h"
#include "features/feed/ui/round_icon_button.h"
#include "features/media/attachment_views.h"
#include "features/media/media_image_view.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The tiles' corners, and the remove button's side and its margin from the corner.
constexpr qreal kRadius = 12;
constexpr int kRemoveButton = 24;
constexpr int kRemoveInset = 4;

// A picture that could not be shown: the image mark on the subtle fill.
class UnshownPicture final : public QWidget {
public:
    // Lets the mouse through, so that this cover does not take clicks meant for what lies around
    // it.
    explicit UnshownPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(box, palette.fieldFill);
        const qreal side = 32;
        paintMediaIcon(painter, MediaIcon::image, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                       palette.textSecondary);
    }
};

} // namespace

// One item's picture with its remove button. The picture is fixed at construction; what depends on
// the position or on a running publish comes through setPlace(), which has to be called before the
// button does anything.
class DraftTiles::Tile final : public QWidget {
public:
    Tile(const ComposeItem& item, QWidget* parent) : QWidget(parent), m_isVideo(item.video.has_value()) {
        setFixedSize(kTile, kTile);
        m_image = new MediaImageView(MediaImageView::Fit::cover, MediaImageView::Placeholder::greyBox, this);
        m_image->setCornerRadius(kRadius);
        m_image->setGeometry(rect());
        m_unshown = new UnshownPicture(this);
        m_unshown->setGeometry(rect());
        m_unshown->hide();
        // Set before the source, so that a failure reported at once is not missed.
        m_image->setOnFailed([this] { m_unshown->show(); });
        m_image->setSource(std::make_shared<LocalFileImage>(item.imagePath));
        if (item.video) {
            new VideoThumbnail(QString::number(quintptr(&item)), item.video->durationMs, this);
        }
        m_remove = new RoundIconButton(AppIcon::close, kRemoveButton, QString(), this);
        m_remove->move(kTile - kRemoveButton - kRemoveInset, kRemoveInset);
        // Siblings made later lie on top, and the button has to stay above the picture, its
        // replacement and the video's thumbnail to be reachable.
        m_remove->raise();
    }

    // Binds the tile to its current index. The tap handler captures that index by value, so it has
    // to be renewed whenever items shift: after the first of three is removed, the tile of index 1
    // must report 0.
    void setPlace(int index, bool busy, const std::function<void(int)>& onRemove) {
        setObjectName(u"draft-"_s + QString::number(index));
        m_remove->setObjectName(u"remove-"_s + QString::number(index));
        m_remove->setEnabled(!busy);
        m_remove->setOnTap(busy ? std::function<void()>() : [onRemove, index] { onRemove(index); });
        if (LocalizationsScope::find(this)) {
            m_remove->setToolTip(m_isVideo ? localizedText(this, u"Remove"_s, u"Хасах"_s)
                                           : localizedText(this, u"Remove photo"_s, u"Зургийг хасах"_s));
            m_remove->setAccessibleName(m_remove->toolTip());
        }
    }

private:
    bool m_isVideo;
    MediaImageView* m_image;
    UnshownPicture* m_unshown;
    RoundIconButton* m_remove;
};

DraftTiles::DraftTiles(std::function<void(int index)> onRemove, QWidget* parent) : QWidget(parent), m_onRemove(std::move(onRemove)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Made once and then shown or hidden; it is not part of m_order, so tileCount() and
    // placeTiles() add it separately, after the items.
    m_spinnerTile = new QWidget(this);
    m_spinnerTile->setObjectName(u"preparingVideo"_s);
    m_spinnerTile->setFixedSize(kTile, kTile);
    m_spinner = new ProgressSpinner(m_spinnerTile, 28);
    m_spinner->move((kTile - 28) / 2, (kTile - 28) / 2);
    m_spinnerTile->hide();
}

void DraftTiles::showItems(const ComposeItems& items, bool preparing, bool busy) {
    QHash<const ComposeItem*, Tile*> kept;
    m_order.clear();
    for (int index = 0; index < items.size(); ++index) {
        const ComposeItem* item = items[index].get();
        // take() removes the tile from m_tiles, so what is left there after the loop belongs to
        // items that are gone.
        Tile* tile = m_tiles.take(item);
        if (!tile) {
            tile = new Tile(*item, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            tile->show();
        }
        tile->setPlace(index, busy, m_onRemove);
        kept.insert(item, tile);
        m_order << tile;
    }
    for (Tile* gone : std::as_const(m_tiles)) {
        gone->hide();
        // Deleted later because the call can come from the tap on this very tile's button, whose
        // handler is then still running.
        gone->deleteLater();
    }
    m_tiles = kept;
    m_spinnerTile->setVisible(preparing);
    updateGeometry();
    // Placed here as well as on resize, since a change that leaves the widget's size alone brings
    // no resize event.
    placeTiles();
}

int DraftTiles::tileCount() const {
    // isHidden() tells whether the tile itself was hidden, so the count is right even before the
    // parent is on screen.
    return int(m_order.size()) + (m_spinnerTile->isHidden() ? 0 : 1);
}

int DraftTiles::heightForWidth(int width) const {
    const int count = tileCount();
    if (count == 0) {
        return 0;
    }
    // The last tile needs no gap after it, hence the added kGap. At width 300 that is 308 / 104 =
    // 2 per row; five tiles then take 3 rows and 3 * 96 + 2 * 8 = 304 px.
    const int perRow = std::max(1, (width + kGap) / (kTile + kGap));
    const int rows = (count + perRow - 1) / perRow;
    return rows * kTile + (rows - 1) * kGap;
}

QSize DraftTiles::sizeHint() const {
    return {kTile, heightForWidth(kTile * 4 + kGap * 3)};
}

void DraftTiles::placeTiles() {
    const int perRow = std::max(1, (width() + kGap) / (kTile + kGap));
    QList<QWidget*> shown(m_order.begin(), m_order.end());
    if (!m_spinnerTile->isHidden()) {
        shown << m_spinnerTile;
    }
    for (int i = 0; i < shown.size(); ++i) {
        shown[i]->move((i % perRow) * (kTile + kGap), (i / perRow) * (kTile + kGap));
    }
}

void DraftTiles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

} // namespace ravolin
