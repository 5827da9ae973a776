/*
 * Fills a box with a plain colour and centres a broken-image icon in it, either on a painter the
 * caller already has or as a widget that picks its colours from the theme at each paint.
 */
#include "core/ui/broken_image_box.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/ui/app_icon.h"

#include <QPainter>

namespace ravolin {

namespace {

// Largest size of the icon; it shrinks in small boxes.
constexpr int kIconSize = 28;

} // namespace

void paintBrokenImage(QPainter& painter, const QRect& box, const QColor& fill, const QColor& icon) {
    painter.fillRect(box, fill);
    // At most half of either side: a box of 40 by 100 gets an icon of 20, one of 100 by 100 the
    // full 28, and one a single pixel wide gets 0 and so only the fill.
    const int side = std::min({kIconSize, box.width() / 2, box.height() / 2});
    if (side > 0) {
        paintAppIcon(painter, AppIcon::brokenImage,
                     QRectF(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side), icon);
    }
}

BrokenImageBox::BrokenImageBox(Fill fill, QWidget* parent) : QWidget(parent), m_fill(fill) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void BrokenImageBox::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::of(this);
    const QColor fill =
        m_fill == Fill::fieldFill ? AppPalette::of(this).fieldFill : theme.colorScheme().surfaceContainerHighest;
    QPainter painter(this);
    paintBrokenImage(painter, rect(), fill, theme.colorScheme().onSurfaceVariant);
}

} // namespace ravolin
