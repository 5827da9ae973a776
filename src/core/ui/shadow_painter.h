#pragma once

#include "core/theme/chat_colors.h"

#include <QRectF>

class QImage;

class QPainter;
class QPainterPath;

namespace ravolin {

// Blurs an 8-bit alpha image in place: passes of a box blur of half-width boxRadius,
// each over the rows then the columns, with nothing beyond the edges. Three passes come
// close to a Gaussian.
void boxBlurAlpha(QImage& alpha, int boxRadius, int passes);

// Paints the shadow that a rounded box at rect casts. The blurred shape is made once
// per size, radius, blur and colour and kept in the pixmap cache.
void paintBoxShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const BoxShadow& shadow);

// The radii of a box's corners, clockwise from the top left.
struct CornerRadii {
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;

    qreal largest() const;
    bool operator==(const CornerRadii&) const = default;
};

// The outline of a box with these corners.
QPainterPath roundedBoxPath(const QRectF& rect, const CornerRadii& radii);

// Paints the shadow of a box with these corners. The blurred shape is made once per
// corners, blur and colour and stretched to the box, so that boxes of any size (chat
// bubbles) share it.
void paintStretchedBoxShadow(QPainter& painter, const QRectF& rect, const CornerRadii& radii, const BoxShadow& shadow);

// The soft shadow of cards, dialogs and raised buttons, in the given colour.
BoxShadow softShadow(const QColor& color);

} // namespace ravolin
