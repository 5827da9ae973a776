#include "features/calls/call_clock.h"

#include "core/async/time_providers.h"
#include "features/calls/call_texts.h"

#include <QPainter>

namespace ravolin {

CallClock::CallClock(QDateTime start, const TextStyle& style, QColor color, QWidget* parent)
    : ConsumerWidget(parent), m_start(std::move(start)), m_style(style), m_color(std::move(color)), m_clock(read(clockProvider)) {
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
    const bool wider = shown.size() != m_shown.size();
    m_shown = shown;
    setAccessibleName(shown);
    if (wider) {
        updateGeometry();
    }
    update();
}

QSize CallClock::sizeHint() const {
    return {tabularTextWidth(fontMetrics(), m_shown) + 1, fontMetrics().height()};
}

void CallClock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    painter.setFont(font());
    paintTabularText(painter, rect(), m_shown);
}

namespace {

int widestDigit(const QFontMetrics& metrics) {
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    }
    return widest;
}

} // namespace

int tabularTextWidth(const QFontMetrics& metrics, const QString& text) {
    const int cell = widestDigit(metrics);
    int width = 0;
    for (const QChar character : text) {
        width += character.isDigit() ? cell : metrics.horizontalAdvance(character);
    }
    return width;
}

void paintTabularText(QPainter& painter, const QRect& box, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int cell = widestDigit(metrics);
    int x = box.x() + (box.width() - tabularTextWidth(metrics, text)) / 2;
    for (const QChar character : text) {
        const int advance = character.isDigit() ? cell : metrics.horizontalAdvance(character);
        painter.drawText(QRect(x, box.y(), advance, box.height()), Qt::AlignCenter, QString(character));
        x += advance;
    }
}

} // namespace ravolin
