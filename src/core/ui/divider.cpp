/*
 * Fills its one pixel of height with the border colour, read from the palette at each paint.
 */
#include "core/ui/divider.h"

#include "core/theme/app_palette.h"

#include <QPainter>

namespace ravolin {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).border);
}

} // namespace ravolin
