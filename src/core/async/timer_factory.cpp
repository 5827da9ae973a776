/*
 * Runs delays on QTimer and makes them awaitable. Both delay overloads start a timer through the
 * virtual start(), whose callback completes a Completer, and await that Completer's future. A
 * factory that overrides start() therefore drives them too.
 */
#include "core/async/timer_factory.h"

#include "core/async/completer.h"
#include "core/async/ui_thread.h"
#include "core/async/until.h"

#include <QTimer>

namespace ravolin {

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback) {
        m_timer.setSingleShot(!periodic);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [callback = std::move(callback)] { callback(); });
        m_timer.start(interval);
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

QCoro::Task<> TimerFactory::delay(std::chrono::milliseconds delay) {
    Completer<void> elapsed;
    // The coroutine frame owns the timer until the wait ends; dropping it here would stop it, and
    // elapsed would never complete.
    auto timer = start(delay, [elapsed] { elapsed.complete(); });
    co_await elapsed.future();
}

QCoro::Task<> TimerFactory::delay(std::chrono::milliseconds delay, CancelToken cancelToken) {
    Completer<void> elapsed;
    // Destroyed, and so stopped, when the wait ends either way.
    const auto timer = start(delay, [elapsed] { elapsed.complete(); });
    // With a token that is already cancelled this throws without waiting, and unwinding destroys
    // the timer just started.
    co_await untilCancelled(elapsed.future(), std::move(cancelToken));
}

std::unique_ptr<Timer> QtTimerFactory::start(std::chrono::milliseconds delay, std::function<void()> callback) {
    assertUiThread("QtTimerFactory");
    return std::make_unique<QtTimer>(delay, false, std::move(callback));
}

std::unique_ptr<Timer> QtTimerFactory::startPeriodic(std::chrono::milliseconds interval, std::function<void()> callback) {
    assertUiThread("QtTimerFactory");
    return std::make_unique<QtTimer>(interval, true, std::move(callback));
}

TimerFactory& sharedQtTimers() {
    static QtTimerFactory timers;
    return timers;
}

} // namespace ravolin
