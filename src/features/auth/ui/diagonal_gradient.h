#pragma once

#include <QGradientStops>
#include <QImage>
#include <QSize>
#include <QSizeF>

namespace ravolin {

// A picture of `pixels` filled with a linear gradient from its top-left corner to the point
// `span` (both in device pixels), as the raster engine fills one: every pixel takes the
// colour of the 1024-step table at its centre's place. Each row is filled as runs of the
// table's distinct colours rather than looked up pixel by pixel, which costs the first
// frame of a page-sized gradient several times more.
QImage diagonalGradient(QSize pixels, QSizeF span, const QGradientStops& stops);

} // namespace ravolin
