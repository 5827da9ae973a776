#include "core/ui/brand_mark.h"

#include "core/theme/app_theme.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace ravolin {

namespace {

QPixmap artwork(bool darkTheme) {
    const QString path = BrandMark::assetFor(darkTheme);
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        // The artwork is a PNG: read without guessing the format, which would load every
        // image plug-in (and the libraries behind them) on the first screen's path.
        QImageReader reader(path, QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        pixmap = QPixmap::fromImage(reader.read());
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

// The artwork's size, alike in both themes, read from the light one's header alone: a size
// asked for under the dark theme decodes no picture that theme never shows.
QSize artworkSize() {
    static const QSize size = [] {
        QImageReader reader(BrandMark::assetFor(false), QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        return reader.size();
    }();
    return size;
}

} // namespace

BrandMark::BrandMark(int height, QWidget* parent, std::optional<bool> darkArtwork)
    : QWidget(parent), m_height(height), m_darkArtwork(darkArtwork) {
    setAccessibleName(QStringLiteral("Ravolin"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString BrandMark::assetFor(bool darkTheme) {
    return darkTheme ? QStringLiteral(":/brand/ravolin-mark-dark.png") : QStringLiteral(":/brand/ravolin-mark-light.png");
}

QSize BrandMark::sizeHint() const {
    const QSize artwork = artworkSize();
    if (artwork.isEmpty()) {
        return {m_height, m_height};
    }
    return {m_height * artwork.width() / artwork.height(), m_height};
}

void BrandMark::paintEvent(QPaintEvent*) {
    const QPixmap pixmap = artwork(m_darkArtwork.value_or(AppTheme::of(this).isDark()));
    if (pixmap.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = QSizeF(pixmap.size()).scaled(size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), pixmap,
                       pixmap.rect());
}

} // namespace ravolin
