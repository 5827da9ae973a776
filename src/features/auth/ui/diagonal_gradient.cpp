#include "features/auth/ui/diagonal_gradient.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ravolin {

namespace {

// Steps of the colour table a pixel's place is rounded to, as the raster engine's.
constexpr int kTableSteps = 1024;

// A run of neighbouring table steps that round to the same colour.
struct Band {
    int lastStep;
    QRgb colour;
};

// The stops' colour at a place of the gradient, premultiplied, interpolated between the
// premultiplied stops around it as the raster engine's table is.
QRgb colourAt(const QGradientStops& stops, qreal position) {
    const auto premultiplied = [](const QColor& colour) {
        const QColor rgb = colour.toRgb();
        const float alpha = rgb.alphaF();
        return std::array<float, 4>{rgb.redF() * alpha, rgb.greenF() * alpha, rgb.blueF() * alpha, alpha};
    };
    const auto after = std::find_if(stops.begin(), stops.end(), [position](const QGradientStop& stop) {
        return stop.first > position;
    });
    const std::array<float, 4> from = premultiplied((after == stops.begin() ? *after : *(after - 1)).second);
    const std::array<float, 4> to = premultiplied((after == stops.end() ? *(after - 1) : *after).second);
    const float t = after == stops.begin() || after == stops.end()
                        ? 0.0f
                        : float((position - (after - 1)->first) / (after->first - (after - 1)->first));
    const auto channel = [&](int index) {
        return int(std::lround(std::clamp(from[index] + (to[index] - from[index]) * t, 0.0f, 1.0f) * 255));
    };
    return qRgba(channel(0), channel(1), channel(2), channel(3));
}

std::vector<Band> bandsOf(const QGradientStops& stops) {
    std::vector<Band> bands;
    for (int step = 0; step < kTableSteps; ++step) {
        const QRgb colour = colourAt(stops, qreal(step) / (kTableSteps - 1));
        if (bands.empty() || bands.back().colour != colour) {
            bands.push_back({step, colour});
        } else {
            bands.back().lastStep = step;
        }
    }
    return bands;
}

} // namespace

QImage diagonalGradient(QSize pixels, QSizeF span, const QGradientStops& stops) {
    if (pixels.isEmpty() || stops.isEmpty()) {
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    const std::vector<Band> bands = bandsOf(stops);
    // A pixel's table step is floor(perPixel * (x + 0.5) + rowStart(y)); a gradient without
    // length takes its first colour everywhere.
    const double dx = span.width();
    const double dy = span.height();
    const double lengthSquared = dx * dx + dy * dy;
    const double perPixel = lengthSquared > 0 ? dx * (kTableSteps - 1) / lengthSquared : 0;
    const double perRow = lengthSquared > 0 ? dy * (kTableSteps - 1) / lengthSquared : 0;
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double rowStart = perRow * (y + 0.5) + 0.5;
        int x = 0;
        for (std::size_t index = 0; index < bands.size() && x < width; ++index) {
            int end = width;
            if (index + 1 < bands.size()) {
                // The first pixel whose step lies past this band.
                const double next = bands[index].lastStep + 1 - rowStart;
                end = perPixel > 0 ? int(std::clamp(std::ceil(next / perPixel - 0.5), double(x), double(width)))
                                   : (next > 0 ? width : x);
            }
            std::fill(line + x, line + end, bands[index].colour);
            x = end;
        }
    }
    return image;
}

} // namespace ravolin
