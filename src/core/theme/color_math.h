#pragma once

#include <QColor>
#include <QtGlobal>

namespace ravolin {

// An opaque colour from 0xRRGGBB.
inline QColor rgb(quint32 value) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | value));
}

// A colour with its opacity from 0xAARRGGBB.
inline QColor argb(quint32 value) {
    return QColor::fromRgba(static_cast<QRgb>(value));
}

// The colour t of the way from a to b, every channel (opacity included) on its own.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// The colour with its opacity replaced.
QColor withOpacity(const QColor& color, double opacity);

} // namespace ravolin
