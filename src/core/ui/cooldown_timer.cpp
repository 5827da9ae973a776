/*
 * Counts whole seconds down on a periodic timer: starting stops the old ticker, sets the count and
 * tells listeners, then each tick takes one off until zero stops the ticker.
 */
#include "core/ui/cooldown_timer.h"

#include "core/async/microtask.h"

namespace ravolin {

using namespace std::chrono_literals;

CooldownTimer::CooldownTimer(std::shared_ptr<TimerFactory> timers, QObject* parent)
    : QObject(parent), m_timers(std::move(timers)) {}

CooldownTimer::~CooldownTimer() = default;

void CooldownTimer::startFrom(std::chrono::milliseconds wait) {
    if (m_disposed) {
        return;
    }
    stopTicker();
    m_remaining = static_cast<int>(std::max<qint64>(0, (wait.count() + 999) / 1000));
    emit changed();
    // Listeners to changed() may have disposed this timer or started another countdown, so the
    // state is checked again.
    if (m_remaining > 0 && !m_disposed && !m_ticker) {
        m_ticker = m_timers->startPeriodic(1s, [this] { tick(); });
    }
}

void CooldownTimer::tick() {
    m_remaining = std::max(0, m_remaining - 1);
    if (m_remaining == 0) {
        // Stopped before the signal, so that listeners hearing of 0 find isTicking() false.
        stopTicker();
    }
    emit changed();
}

void CooldownTimer::dispose() {
    m_disposed = true;
    stopTicker();
}

void CooldownTimer::stopTicker() {
    if (!m_ticker) {
        return;
    }
    m_ticker->cancel();
    // Let go on a later turn: this may run inside the ticker's own callback.
    postMicrotask([retired = std::shared_ptr<Timer>(std::move(m_ticker))] {});
}

} // namespace ravolin
