/*
 * Blends two colours channel by channel in 8-bit RGBA and replaces a colour's opacity.
 */
#include "core/theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

int lerpChannel(int a, int b, double t) {
    // Clamped after rounding, so t outside 0 to 1 cannot leave the channel's range: 200 to 250 at
    // t = 2 gives 300, held at 255.
    return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

} // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    const QRgb from = a.rgba();
    const QRgb to = b.rgba();
    return QColor(lerpChannel(qRed(from), qRed(to), t), lerpChannel(qGreen(from), qGreen(to), t),
                  lerpChannel(qBlue(from), qBlue(to), t), lerpChannel(qAlpha(from), qAlpha(to), t));
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor result = color;
    result.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return result;
}

} // namespace ravolin
