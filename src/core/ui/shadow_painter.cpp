#include "core/ui/shadow_painter.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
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
    std::vector<int> source(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> uchar& {
            return vertical ? image.scanLine(i)[line] : image.scanLine(line)[i];
        };
        for (int i = 0; i < length; ++i) {
            source[static_cast<size_t>(i)] = at(i);
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? source[static_cast<size_t>(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            at(i) = static_cast<uchar>(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= (leaving >= 0) ? source[static_cast<size_t>(leaving)] : 0;
            sum += (entering < length) ? source[static_cast<size_t>(entering)] : 0;
        }
    }
}

QPixmap blurredShape(const QSizeF& size, qreal radius, qreal blur, const QColor& color, int& margin) {
    // Three box passes of this half-width come close to a Gaussian of sigma blur / 2.
    const int boxRadius = std::max(0, static_cast<int>(std::lround(blur / 2.0)));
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
    for (int pass = 0; pass < 3 && boxRadius > 0; ++pass) {
        boxBlurPass(alpha, boxRadius, false);
        boxBlurPass(alpha, boxRadius, true);
    }
    QImage tinted(canvas, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter painter(&tinted);
        painter.drawImage(0, 0, alpha);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), color);
    }
    cached = QPixmap::fromImage(tinted);
    QPixmapCache::insert(key, cached);
    return cached;
}

} // namespace

void paintBoxShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0) {
        return;
    }
    const QRectF shape = rect.adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius)
                             .translated(shadow.offset);
    if (shape.isEmpty()) {
        return;
    }
    int margin = 0;
    const QPixmap pixmap =
        blurredShape(shape.size(), cornerRadius + shadow.spreadRadius, shadow.blurRadius, shadow.color, margin);
    painter.drawPixmap(QPointF(shape.left() - margin, shape.top() - margin), pixmap);
}

BoxShadow softShadow(const QColor& color) {
    return BoxShadow{color, QPointF(0, 4), 16, 0};
}

} // namespace ravolin
