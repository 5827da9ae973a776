/*
 * Lays out shared media as square tiles and reports taps and failed pictures by the item's index.
 * The tiles go through the callbacks stored in the grid instead of holding their own copies. A
 * call to setMedia can therefore change what a tap does without building the tiles again.
 */
#include "features/chat/ui/shared_media_grid.h"

#include "core/ui/image_source.h"
#include "core/ui/tap_target.h"
#include "features/media/attachment_views.h"
#include "features/media/media_image_view.h"

#include <QGridLayout>
#include <QStackedLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Tiles in a row, the side of a tile and the space between tiles.
constexpr int kColumns = 4;
constexpr int kTile = 86;
constexpr int kGap = 4;

} // namespace

SharedMediaGrid::SharedMediaGrid(std::shared_ptr<CachedImageLoader> images, QWidget* parent)
    : QWidget(parent), m_images(std::move(images)), m_grid(new QGridLayout(this)) {
    // A full row takes 4 * 86 + 3 * 4 = 356 px, or 388 px with these side margins.
    m_grid->setContentsMargins(16, 0, 16, 0);
    m_grid->setSpacing(kGap);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SharedMediaGrid::setMedia(const QList<ChatMedia>& media, std::function<void(int index)> onTap,
                               std::function<void(int index)> onFailed) {
    m_onTap = std::move(onTap);
    m_onFailed = std::move(onFailed);
    // This check comes after the callbacks are stored, so an equal list keeps its tiles but still
    // gets the new callbacks.
    if (media == m_shown) {
        return;
    }
    m_shown = media;
    // takeAt gives up the layout item but leaves its widget a child of the grid, so both are
    // deleted, the widget first because it is reached through the item.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int index = 0; index < m_shown.size(); ++index) {
        const ChatMedia& item = m_shown.at(index);
        auto* tile = new TapTarget(this);
        tile->setObjectName(u"sharedMedia-"_s + item.id);
        tile->setFixedSize(kTile, kTile);
        tile->setCursor(Qt::PointingHandCursor);
        auto* picture = new MediaImageView(MediaImageView::Fit::cover, MediaImageView::Placeholder::greyBox);
        // Lets presses fall through to the tile, which handles the tap.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setCornerRadius(8);
        const bool thumb = item.thumbUrl && !item.thumbUrl->isEmpty();
        // The key is built from the item's id, so a new link for the same item keeps its key; the
        // ":thumb" ending separates the small picture from the full one.
        picture->setSource(std::make_shared<CachedNetworkImage>(m_images, QUrl(thumb ? *item.thumbUrl : item.url),
                                                                mediaCacheKey(item.id) + (thumb ? u":thumb"_s : QString())));
        // The tiles' callbacks: they go with the grid.
        picture->setOnFailed([this, index] {
            if (m_onFailed) {
                m_onFailed(index);
            }
        });
        auto* stack = new QStackedLayout(tile);
        stack->setStackingMode(QStackedLayout::StackAll);
        stack->addWidget(picture);
        if (item.kind == ChatMediaKind::video) {
            auto* mark = new VideoThumbnail(item.id, item.durationMs, tile);
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            stack->addWidget(mark);
            // With StackAll the current widget lies on top; otherwise the picture would cover the
            // mark.
            stack->setCurrentWidget(mark);
        }
        tile->setOnTap([this, index] {
            if (m_onTap) {
                m_onTap(index);
            }
        });
        // Index 5 lands in row 1, column 1.
        m_grid->addWidget(tile, index / kColumns, index % kColumns);
    }
}

} // namespace ravolin
