#pragma once

#include "core/async/timer_factory.h"

#include <QObject>
#include <chrono>
#include <memory>

namespace ravolin {

// A screen's retry-after countdown in whole seconds, ticking once a second on the
// app's timers; listeners hear of every change.
class CooldownTimer final : public QObject {
    Q_OBJECT
public:
    explicit CooldownTimer(std::shared_ptr<TimerFactory> timers, QObject* parent = nullptr);
    ~CooldownTimer() override;

    // Whole seconds left; 0: no cooldown.
    int remaining() const { return m_remaining; }
    bool isTicking() const { return m_ticker && m_ticker->isActive(); }

    // Counts down from wait, in whole milliseconds rounded up to whole seconds (7.2 s
    // gives 8, 1000.5 ms gives 1), in place of any countdown running now.
    template <typename Rep, typename Period>
    void start(std::chrono::duration<Rep, Period> wait) {
        startFrom(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    }

    // Stops for good: no tick, no further change, and start() does nothing.
    void dispose();

signals:
    void changed();

private:
    void startFrom(std::chrono::milliseconds wait);
    void tick();
    void stopTicker();

    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<Timer> m_ticker;
    int m_remaining = 0;
    bool m_disposed = false;
};

} // namespace ravolin
