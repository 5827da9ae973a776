#pragma once

#include "core/theme/chat_colors.h"

#include <QRectF>

class QPainter;

namespace ravolin {

// Paints the shadow that a rounded box at rect casts. The blurred shape is made once
// per size, radius, blur and colour and kept in the pixmap cache.
void paintBoxShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const BoxShadow& shadow);

// The soft shadow of cards, dialogs and raised buttons, in the given colour.
BoxShadow softShadow(const QColor& color);

} // namespace ravolin
