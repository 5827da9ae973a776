/*
 * Paints a running call duration. A periodic timer calls tick(), which formats the time since the
 * start and repaints only if the text differs from the one last shown. The size hint and the
 * painting both work from that stored text and give a digit the width of the widest one, so they
 * agree with each other.
 */
#include "features/calls/call_clock.h"

#include "core/async/time_providers.h"
#include "features/calls/call_texts.h"

#include <QPainter>

namespace ravolin {

CallClock::CallClock(QDateTime start, const TextStyle& style, QColor color, QWidget* parent)
    : ConsumerWidget(parent), m_start(std::move(start)), m_style(style), m_color(std::move(color)), m_clock(read(clockProvider)) {
    // Measuring and painting both go by the widget's own font, so the style has to be set on it
    // before the first tick.
    setFont(m_style.font());
    m_timer = read(timerFactoryProvider)->startPeriodic(kTick, [this] { tick(); });
    tick();
}

CallClock::~CallClock() = default;

void CallClock::setStart(QDateTime start) {
    m_start = std::move(start);
    tick();
}

QString CallClock::text() const {
    return formatCallDuration(m_start.secsTo(m_clock->now()));
}

void CallClock::tick() {
    const QString shown = text();
    if (shown == m_shown) {
        return;
    }
    // As digits share one width, the length stands in for the width: "9:59" to "10:00" asks for a
    // new layout, "10:00" to "10:01" only for a repaint.
    const bool wider = shown.size() != m_shown.size();
    m_shown = shown;
    setAccessibleName(shown);
    if (wider) {
        updateGeometry();
    }
    update();
}

int CallClock::digitWidth() const {
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(QLatin1Char(digit)));
    }
    return widest;
}

QSize CallClock::sizeHint() const {
    int width = 0;
    for (const QChar character : m_shown) {
        width += character.isDigit() ? digitWidth() : fontMetrics().horizontalAdvance(character);
    }
    return {width + 1, fontMetrics().height()};
}

void CallClock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    painter.setFont(font());
    const int cell = digitWidth();
    int x = (width() - sizeHint().width()) / 2;
    for (const QChar character : m_shown) {
        const int advance = character.isDigit() ? cell : fontMetrics().horizontalAdvance(character);
        painter.drawText(QRect(x, 0, advance, height()), Qt::AlignCenter, QString(character));
        x += advance;
    }
}

} // namespace ravolin
