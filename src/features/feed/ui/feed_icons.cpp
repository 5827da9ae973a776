/*
 * Draws the feed's icons. Three of them are passed on to the app's own icon set, and the others
 * are drawn here as paths on the icon grid, which scales them to the box.
 */
#include "features/feed/ui/feed_icons.h"

#include "core/ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// Starts at the lower tip, runs up the left side to the notch at (12, 6.4) and back down the
// right. The right half mirrors the left around x = 12 (3 becomes 21, 7.8 becomes 16.2), so change
// both together.
QPainterPath heartPath() {
    QPainterPath heart;
    heart.moveTo(12, 20);
    heart.cubicTo(6.5, 15.5, 3, 12.5, 3, 8.8);
    heart.cubicTo(3, 6, 5.2, 4, 7.8, 4);
    heart.cubicTo(9.6, 4, 11.1, 5, 12, 6.4);
    heart.cubicTo(12.9, 5, 14.4, 4, 16.2, 4);
    heart.cubicTo(18.8, 4, 21, 6, 21, 8.8);
    heart.cubicTo(21, 12.5, 17.5, 15.5, 12, 20);
    heart.closeSubpath();
    return heart;
}

} // namespace

void paintFeedIcon(QPainter& painter, FeedIcon icon, const QRectF& box, const QColor& color) {
    switch (icon) {
    case FeedIcon::comment: paintAppIcon(painter, AppIcon::chat, box, color); return;
    case FeedIcon::bookmark: paintAppIcon(painter, AppIcon::bookmark, box, color); return;
    case FeedIcon::bookmarkFilled: paintAppIcon(painter, AppIcon::bookmarkFilled, box, color); return;
    default: break;
    }
    paintOnIconGrid(painter, box, color, [&](QPainter& p) {
        switch (icon) {
        case FeedIcon::heart: p.drawPath(heartPath()); break;
        case FeedIcon::heartFilled:
            p.fillPath(heartPath(), color);
            // The outline is drawn over the fill too, so that the filled heart is as large as the
            // outlined one.
            p.drawPath(heartPath());
            break;
        case FeedIcon::moreVertical:
            p.setBrush(color);
            for (const qreal y : {6.0, 12.0, 18.0}) {
                p.drawEllipse(QPointF(12, y), 1.7, 1.7);
            }
            break;
        case FeedIcon::comment:
        case FeedIcon::bookmark:
        case FeedIcon::bookmarkFilled: break;
        }
    });
}

} // namespace ravolin
