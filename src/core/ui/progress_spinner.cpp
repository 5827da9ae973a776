/*
 * Draws a turning three-quarter arc, as a widget or, through paintSpinnerArc(), on another view's
 * painter. A timer advances the angle and asks for a repaint; it is started and stopped by the
 * show and hide events, so that a hidden spinner costs no ticks.
 */
#include "core/ui/progress_spinner.h"

#include "core/theme/app_palette.h"

#include <QPainter>

namespace ravolin {

namespace {
// Frame interval of the turning arc.
constexpr int kTickMs = 16;
// Degrees the arc turns per frame.
constexpr int kStepDegrees = 6;
} // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent, int diameter) : QWidget(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        // 60 ticks of 6 degrees make a full turn, about 960 ms; the remainder keeps the angle in 0
        // to 359.
        m_angle = (m_angle + kStepDegrees) % 360;
        update();
    });
}

void ProgressSpinner::setColor(std::optional<QColor> color) {
    m_color = std::move(color);
    update();
}

QColor ProgressSpinner::currentColor() const {
    // The accent is looked up at each call and not stored, so a changed palette shows at the next
    // paint.
    return m_color ? *m_color : AppPalette::of(this).accent;
}

void paintSpinnerArc(QPainter& painter, const QRectF& box, const QColor& color, int angle) {
    // The painter may belong to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::min(box.width(), box.height()) / 9.0;
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, counterclockwise; the minus sign makes a growing
    // angle turn clockwise. The inset leaves room for the pen: a 36 px box gives a 4 px stroke and
    // an arc rectangle of 28 px.
    painter.drawArc(box.adjusted(stroke, stroke, -stroke, -stroke), -angle * 16, 270 * 16);
    painter.restore();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSpinnerArc(painter, QRectF(rect()), currentColor(), m_angle);
}

void ProgressSpinner::showEvent(QShowEvent*) {
    m_ticker.start();
}

void ProgressSpinner::hideEvent(QHideEvent*) {
    m_ticker.stop();
}

} // namespace ravolin
