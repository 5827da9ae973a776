#pragma once

#include "core/state/consumer_widget.h"
#include "core/theme/text_style.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QDateTime>
#include <memory>

namespace ravolin {

class Clock;
class Timer;
class TimerFactory;

// The width of text in font when every digit takes the width of the widest one, and its
// painting so, centred in box: figures of one width, so that a counting text does not
// shift.
int tabularTextWidth(const QFontMetrics& metrics, const QString& text);
void paintTabularText(QPainter& painter, const QRect& box, const QString& text);

// The time a call has lasted since start, read from the app's clock and shown again
// every second on the app's timers while the clock exists; with figures of one width,
// so that the text does not shift as it counts.
class CallClock final : public ConsumerWidget {
    Q_OBJECT
public:
    // How often the clock shows the time again.
    static constexpr std::chrono::milliseconds kTick{1000};

    CallClock(QDateTime start, const TextStyle& style, QColor color, QWidget* parent);
    ~CallClock() override;

    void setStart(QDateTime start);
    // The text shown now.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void rebuild() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    QDateTime m_start;
    TextStyle m_style;
    QColor m_color;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<Timer> m_timer;
    QString m_shown;
};

} // namespace ravolin
