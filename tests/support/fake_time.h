#pragma once

#include "core/async/clock.h"
#include "core/async/timer_factory.h"

#include <QDateTime>
#include <chrono>
#include <map>
#include <memory>

namespace ravolin::test {

// A clock and timer factory that only move when the test says so. advance() fires
// every timer that falls due, in time order, and runs the microtasks each one
// causes before the next fires, so chains of awaits settle as they would in real time.
class FakeTime final : public Clock, public TimerFactory {
public:
    explicit FakeTime(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~FakeTime() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> callback) override;
    std::unique_ptr<Timer> startPeriodic(std::chrono::milliseconds interval, std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    // Runs the pending microtasks without moving the time.
    void settle();
    // Timers now waiting to fire.
    int activeTimers() const;

private:
    struct Entry;
    class FakeTimer;

    QDateTime m_now;
    std::shared_ptr<std::multimap<qint64, std::shared_ptr<Entry>>> m_due;
    qint64 m_elapsedMs = 0;
};

} // namespace ravolin::test
