/*
 * Works out where a message's attachments go, paints them and tells which one a point lies on.
 * layOutBubbleAttachments stacks the sent block, the unsent block and the upload bar downwards
 * from y = 0 and gives plain rectangles. A caller can shift these with translate. Painting and hit
 * testing both read the finished layout and work out no places themselves, so they agree as long
 * as they get the same one. Nothing is kept between calls, and the pictures come in through a
 * callback of the paint data.
 */
#include "features/chat/ui/bubble_attachments.h"

#include "core/ui/image_source.h"
#include "core/ui/progress_spinner.h"
#include "features/chat/ui/message_action_rules.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Corner radius of a media tile, as in the attachment views.
constexpr qreal kTileRadius = 12;
// Space between the sent block, the unsent block and the upload bar.
constexpr qreal kBlockGap = 4;
// The upload bar's thickness.
constexpr qreal kUploadBarHeight = 4;

// One picture tile's place in a MediaTileLayout of count tiles.
QRectF tileRect(int index, int count, qreal top) {
    const int columns = MediaTileLayout::columnsFor(count);
    const QSize tile = MediaTileLayout::tileSize(count);
    // Fills row by row: with 2 columns, index 3 lands in column 1 of row 1. The tile size depends
    // on count, so all tiles of one block must be asked for with the same count.
    return QRectF((index % columns) * (tile.width() + MediaTileLayout::kGap), top + (index / columns) * (tile.height() + MediaTileLayout::kGap),
                  tile.width(), tile.height());
}

qreal tilesHeight(int count) {
    const int columns = MediaTileLayout::columnsFor(count);
    // Rounds up, so that a partly filled last row counts: 5 tiles in 2 columns give (5 + 1) / 2 =
    // 3 rows with 2 gaps between them.
    const int rows = (count + columns - 1) / columns;
    return rows * MediaTileLayout::tileSize(count).height() + (rows - 1) * MediaTileLayout::kGap;
}

// The sent attachments; the first one decides what shows. Gives the height taken.
qreal layOutSent(const ChatMessage& message, qreal top, BubbleAttachmentsLayout& layout) {
    // first() needs a list that is not empty; layOutBubbleAttachments checks this before the call.
    const ChatMedia& first = message.media.first();
    // A voice message takes no height here, so the block is left out altogether when nothing else
    // shows.
    if (first.kind == ChatMediaKind::audio) {
        return 0;
    }
    if (first.kind == ChatMediaKind::file) {
        const QString name = first.name.value_or(QString());
        // Only the first file gets a tile, so a layout holds at most one sent file.
        layout.files << BubbleFileTile{QRectF(0, top, FileAttachmentTile::kWidth, fileTileHeight(name)), first.id, name, first.size};
        return layout.files.last().rect.height();
    }
    const QList<ChatMedia> visual = visualMediaOf(message);
    for (int i = 0; i < visual.size(); ++i) {
        const ChatMedia& media = visual[i];
        BubbleMediaTile tile;
        tile.rect = tileRect(i, int(visual.size()), top);
        // Counts within the visual media and not within message.media, because a hit hands this
        // number on as the viewer's index.
        tile.index = i;
        tile.mediaId = media.id;
        tile.video = media.kind == ChatMediaKind::video;
        tile.durationMs = media.durationMs;
        tile.url = QUrl(media.thumbUrl.value_or(media.url));
        // The thumbnail and the full picture are different images of one media id. The ":thumb"
        // suffix keeps their cache entries apart, so that neither is taken for the other.
        tile.cacheKey = mediaCacheKey(media.thumbUrl ? media.id + u":thumb"_s : media.id);
        layout.tiles << tile;
    }
    // Zero tiles are answered here, since tilesHeight would count minus one gap for them.
    return visual.isEmpty() ? 0 : tilesHeight(int(visual.size()));
}

// The unsent attachments, from their local files. Gives the height taken.
qreal layOutUnsent(const ChatMessage& message, qreal top, BubbleAttachmentsLayout& layout) {
    const PreparedAttachment& first = message.outboxMedia.first().file;
    if (first.kind == ChatMediaKind::audio) {
        return 0;
    }
    if (first.kind == ChatMediaKind::file) {
        const QString name = first.name.value_or(QString());
        // The empty media id marks the file as unsent: hitBubbleAttachment passes over it and
        // painting shows no download arc on it.
        layout.files << BubbleFileTile{QRectF(0, top, FileAttachmentTile::kWidth, fileTileHeight(name)), QString(), name, first.size};
        return layout.files.last().rect.height();
    }
    const int count = int(message.outboxMedia.size());
    for (int i = 0; i < count; ++i) {
        const PreparedAttachment& item = message.outboxMedia[i].file;
        // mediaId stays empty, which is what makes isLocal() true for this tile.
        BubbleMediaTile tile;
        tile.rect = tileRect(i, count, top);
        tile.index = i;
        tile.video = item.kind == ChatMediaKind::video;
        tile.durationMs = item.durationMs;
        tile.localPath = item.thumbPath.value_or(item.path);
        layout.tiles << tile;
    }
    return tilesHeight(count);
}

void paintTile(QPainter& painter, const BubbleMediaTile& tile, const BubbleAttachmentsPaint& paint) {
    QPainterPath clip;
    clip.addRoundedRect(tile.rect, kTileRadius, kTileRadius);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    // Both an unset callback and a null result lead to the placeholder, so a tile can be painted
    // before its picture is there.
    const QImage* picture = paint.picture ? paint.picture(tile) : nullptr;
    if (picture && !picture->isNull()) {
        // Cut to cover the tile, centred.
        const QSizeF size = QSizeF(picture->size()).scaled(tile.rect.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 400 x 200 picture in a 100 x 100 tile is scaled to 200 x 100 and starts 50 left of the
        // tile; the clip cuts off what hangs over.
        painter.drawImage(QRectF(tile.rect.center() - QPointF(size.width() / 2, size.height() / 2), size), *picture);
    } else {
        painter.fillRect(tile.rect, paint.placeholder);
    }
    if (tile.video) {
        paintVideoOverlay(painter, tile.rect, tile.durationMs);
    }
    painter.restore();
}

} // namespace

// Moves the rectangles but not size, which is a measure without a place. Offsets add up over
// repeated calls.
void BubbleAttachmentsLayout::translate(const QPointF& offset) {
    for (BubbleMediaTile& tile : tiles) {
        tile.rect.translate(offset);
    }
    for (BubbleFileTile& file : files) {
        file.rect.translate(offset);
    }
    if (uploadBar) {
        uploadBar->translate(offset);
    }
}

std::optional<BubbleAttachmentHit> hitBubbleAttachment(const BubbleAttachmentsLayout& layout, const QPointF& point) {
    for (const BubbleMediaTile& tile : layout.tiles) {
        if (!tile.isLocal() && tile.rect.contains(point)) {
            return BubbleAttachmentHit{BubbleAttachmentHit::Kind::media, tile.index};
        }
    }
    for (const BubbleFileTile& file : layout.files) {
        if (!file.mediaId.isEmpty() && file.rect.contains(point)) {
            // The index can be a plain 0, as there is never a second sent file to tell apart.
            return BubbleAttachmentHit{BubbleAttachmentHit::Kind::file, 0};
        }
    }
    return std::nullopt;
}

std::optional<BubbleAttachmentsLayout> layOutBubbleAttachments(const ChatMessage& message, bool uploading) {
    if (message.deleted) {
        return std::nullopt;
    }
    BubbleAttachmentsLayout layout;
    qreal height = 0;
    // Adds a block's height, with a gap only when something stands above it: 100 and then 60 give
    // 100 + 4 + 60 = 164. A block of height 0 adds no gap either.
    const auto append = [&](qreal taken) {
        if (taken > 0) {
            height += (height > 0 ? kBlockGap : 0) + taken;
        }
    };
    if (!message.media.isEmpty()) {
        append(layOutSent(message, height, layout));
    }
    if (!message.outboxMedia.isEmpty()) {
        // The top already includes the gap that append adds afterwards. Both must use the same
        // rule: below a sent block of 100 the unsent one starts at 104, and append then moves
        // height to its end.
        append(layOutUnsent(message, height + (height > 0 ? kBlockGap : 0), layout));
        // An unsent voice message on its own leaves height at 0 and so gets no bar.
        if (uploading && height > 0) {
            layout.uploadBar = QRectF(0, height + kBlockGap, MediaTileLayout::kExtent, kUploadBarHeight);
            height = layout.uploadBar->bottom();
        }
    }
    if (height <= 0) {
        return std::nullopt;
    }
    // The width is the full extent whatever the tiles take up, so the block does not get narrower
    // with fewer tiles.
    layout.size = QSizeF(MediaTileLayout::kExtent, height);
    return layout;
}

void paintBubbleAttachments(QPainter& painter, const BubbleAttachmentsLayout& layout, const BubbleAttachmentsPaint& paint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const BubbleMediaTile& tile : layout.tiles) {
        paintTile(painter, tile, paint);
    }
    for (const BubbleFileTile& file : layout.files) {
        // An unsent file has nothing to download, so the arc needs a media id as well as the
        // downloading flag.
        const bool spinning = paint.downloading && !file.mediaId.isEmpty();
        paintFileTile(painter, file.rect, file.name, file.size, paint.colors, !spinning);
        if (spinning) {
            const QRectF box = fileTileIconBox(file.rect);
            paintSpinnerArc(painter, box.adjusted(4, 4, -4, -4), paint.colors.accent, paint.spinnerAngle);
        }
    }
    if (layout.uploadBar) {
        const QRectF bar = *layout.uploadBar;
        const qreal radius = bar.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(paint.colors.tileFill);
        painter.drawRoundedRect(bar, radius, radius);
        if (paint.progress) {
            painter.setBrush(paint.colors.accent);
            // Progress is held within 0..1, so 1.2 fills the bar to its end and not past it; 0.25
            // of a bar 200 wide fills 50.
            painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * std::clamp(*paint.progress, 0.0, 1.0), bar.height())), radius,
                                    radius);
        }
    }
    painter.restore();
}

} // namespace ravolin
