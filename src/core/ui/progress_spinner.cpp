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
        m_angle = (m_angle + kStepDegrees) % 360;
        update();
    });
}

void ProgressSpinner::setColor(std::optional<QColor> color) {
    m_color = std::move(color);
    update();
}

QColor ProgressSpinner::currentColor() const {
    return m_color ? *m_color : AppPalette::of(this).accent;
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = m_diameter / 9.0;
    QPen pen(currentColor(), stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent*) {
    m_ticker.start();
}

void ProgressSpinner::hideEvent(QHideEvent*) {
    m_ticker.stop();
}

} // namespace ravolin
