#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace ravolin {

// The icons of the post cards that the app's sets lack, on their 24-unit grid.
enum class FeedIcon {
    heart,
    heartFilled,
    bookmark,
    bookmarkFilled,
    // Three dots one above the other: a post's options.
    moreVertical,
    // A speech bubble: the app's chat icon.
    comment,
};

// Paints icon into box (a square is best) in color.
void paintFeedIcon(QPainter& painter, FeedIcon icon, const QRectF& box, const QColor& color);

} // namespace ravolin
