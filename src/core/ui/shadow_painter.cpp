/*
 * Draws box shadows from pixmaps: a shape is filled in an alpha image, blurred by box passes,
 * tinted and kept in QPixmapCache under a key of its parameters. paintBoxShadow() uses a pixmap of
 * the whole box, while paintStretchedBoxShadow() cuts the pixmap of a minimal box into nine pieces
 * and falls back to the first way for boxes smaller than that. The helpers hand back a margin, the
 * room the blur takes around the shape, which the callers need to place the pixmap. QPixmapCache
 * ties the painting to the GUI thread.
 */
#include "core/ui/shadow_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ravolin {

namespace {

// One pass of a box blur over the rows (or, with transposed steps, the columns) of an
// 8-bit alpha image.
void boxBlurPass(QImage& image, int radius, bool vertical) {
    const int width = image.width();
    const int height = image.height();
    const int lines = vertical ? width : height;
    const int length = vertical ? height : width;
    // Found once: scanLine() checks for a shared copy on every call.
    uchar* const bits = image.bits();
    // step leads from pixel to pixel along a line and lineStep from one line to the next; swapping
    // them turns rows into columns. Rows can end in padding bytes, hence bytesPerLine() and not
    // the width.
    const qsizetype step = vertical ? image.bytesPerLine() : 1;
    const qsizetype lineStep = vertical ? 1 : image.bytesPerLine();
    // The pass writes over its own input, so each line is copied first; otherwise the window would
    // subtract values that are already blurred.
    std::vector<int> source(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        uchar* const first = bits + line * lineStep;
        for (int i = 0; i < length; ++i) {
            source[static_cast<size_t>(i)] = first[i * step];
        }
        // Fills the window around pixel 0. Places beyond the ends add 0 but still count in the
        // divisor, so the shape fades out towards the image's edge.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? source[static_cast<size_t>(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            first[i * step] = static_cast<uchar>(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= (leaving >= 0) ? source[static_cast<size_t>(leaving)] : 0;
            sum += (entering < length) ? source[static_cast<size_t>(entering)] : 0;
        }
    }
}

// Three box passes of this half-width come close to a Gaussian of sigma blur / 2.
int boxRadiusOf(qreal blur) {
    // A blur of 16 gives a half-width of 8; a blur below 1 gives 0, for which boxBlurAlpha() does
    // nothing.
    return std::max(0, static_cast<int>(std::lround(blur / 2.0)));
}

// The alpha of a shape blurred, tinted in color.
QPixmap tintedBlur(QImage alpha, int boxRadius, const QColor& color) {
    boxBlurAlpha(alpha, boxRadius, 3);
    QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter painter(&tinted);
        painter.drawImage(0, 0, alpha);
        // SourceIn takes the fill's colour and multiplies its opacity by the alpha already there,
        // so a half-transparent colour halves the whole shadow.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), color);
    }
    return QPixmap::fromImage(tinted);
}

QPixmap blurredShape(const QSizeF& size, qreal radius, qreal blur, const QColor& color, int& margin) {
    const int boxRadius = boxRadiusOf(blur);
    // Each of the three passes spreads the shape by boxRadius, so this margin holds the whole blur
    // with a pixel to spare: a blur of 16 gives 3 * 8 + 1 = 25. It is set before the cache lookup
    // because the caller needs it on a hit too.
    margin = 3 * boxRadius + 1;
    const QSize canvas(static_cast<int>(std::ceil(size.width())) + 2 * margin,
                       static_cast<int>(std::ceil(size.height())) + 2 * margin);
    const QString key = QStringLiteral("rv-shadow:%1x%2:%3:%4:%5")
                            .arg(canvas.width())
                            .arg(canvas.height())
                            .arg(radius)
                            .arg(blur)
                            .arg(color.rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QImage alpha(canvas, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
    }
    cached = tintedBlur(std::move(alpha), boxRadius, color);
    QPixmapCache::insert(key, cached);
    return cached;
}

// The shadow of the smallest box with these corners: a square of twice the largest
// radius and one pixel more, which stretches along its middle row and column.
QPixmap stretchableShape(const CornerRadii& radii, qreal blur, const QColor& color, int& margin, int& side) {
    const int boxRadius = boxRadiusOf(blur);
    margin = 3 * boxRadius + 1;
    // Always odd, so that there is a single middle row and column: a largest radius of 12 gives
    // 25.
    side = 2 * static_cast<int>(std::ceil(radii.largest())) + 1;
    const QString key = QStringLiteral("rv-stretch-shadow:%1:%2:%3:%4:%5:%6")
                            .arg(radii.topLeft)
                            .arg(radii.topRight)
                            .arg(radii.bottomRight)
                            .arg(radii.bottomLeft)
                            .arg(blur)
                            .arg(color.rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QImage alpha(side + 2 * margin, side + 2 * margin, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedBoxPath(QRectF(margin, margin, side, side), radii), Qt::black);
    }
    cached = tintedBlur(std::move(alpha), boxRadius, color);
    QPixmapCache::insert(key, cached);
    return cached;
}

} // namespace

void boxBlurAlpha(QImage& alpha, int boxRadius, int passes) {
    // A half-width of 0 or less skips the passes and leaves the image as it was.
    for (int pass = 0; pass < passes && boxRadius > 0; ++pass) {
        boxBlurPass(alpha, boxRadius, false);
        boxBlurPass(alpha, boxRadius, true);
    }
}

void paintBoxShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0) {
        return;
    }
    // The spread grows the box on every side and the offset then moves it: with spread 2 and a
    // vertical offset of 4, a box from 0 to 100 casts from 2 to 106.
    const QRectF shape = rect.adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius)
                             .translated(shadow.offset);
    // A negative spread can shrink the box to nothing, which leaves no shape to blur.
    if (shape.isEmpty()) {
        return;
    }
    int margin = 0;
    const QPixmap pixmap =
        blurredShape(shape.size(), cornerRadius + shadow.spreadRadius, shadow.blurRadius, shadow.color, margin);
    // The shape begins margin pixels inside the pixmap, so the pixmap starts that much further up
    // and left.
    painter.drawPixmap(QPointF(shape.left() - margin, shape.top() - margin), pixmap);
}

qreal CornerRadii::largest() const {
    return std::max({topLeft, topRight, bottomRight, bottomLeft});
}

// Runs clockwise from the end of the top left corner. arcTo() counts angles counter-clockwise,
// hence the sweeps of -90, and takes the full circle's box, hence twice the radius. Radii are used
// as given; stretchableShape() makes room for them with a side longer than twice the largest.
QPainterPath roundedBoxPath(const QRectF& rect, const CornerRadii& radii) {
    QPainterPath path;
    const qreal tl = radii.topLeft;
    const qreal tr = radii.topRight;
    const qreal br = radii.bottomRight;
    const qreal bl = radii.bottomLeft;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void paintStretchedBoxShadow(QPainter& painter, const QRectF& rect, const CornerRadii& radii, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0) {
        return;
    }
    const QRectF shape = rect.adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius)
                             .translated(shadow.offset);
    int margin = 0;
    int side = 0;
    const QPixmap pixmap = stretchableShape(radii, shadow.blurRadius, shadow.color, margin, side);
    // In a box smaller than the source shape the corner pieces would overlap, so it gets a pixmap
    // of its own size, with the largest radius at all four corners.
    if (shape.width() < side || shape.height() < side) {
        paintBoxShadow(painter, rect, radii.largest(), shadow);
        return;
    }
    // Corners and edges as they are, the middle row and column stretched.
    const qreal edge = side / 2 + margin;
    const QRectF target = shape.adjusted(-margin, -margin, margin, margin);
    const qreal xs[] = {target.left(), target.left() + edge, target.right() - edge, target.right()};
    const qreal ys[] = {target.top(), target.top() + edge, target.bottom() - edge, target.bottom()};
    const qreal sourceSide = pixmap.width();
    // With side 25 and margin 25 the pixmap is 75 px wide and edge is 12 + 25 = 37. The corners
    // take 37 px at each end, and the single pixel from 37 to 38 is stretched across the middle.
    const qreal sx[] = {0, edge, edge + 1, sourceSide};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            const QRectF from(QPointF(sx[column], sx[row]), QPointF(sx[column + 1], sx[row + 1]));
            if (!to.isEmpty()) {
                painter.drawPixmap(to, pixmap, from);
            }
        }
    }
}

BoxShadow softShadow(const QColor& color) {
    return BoxShadow{color, QPointF(0, 4), 16, 0};
}

} // namespace ravolin
