#pragma once

#include "core/async/cancel_token.h"
#include "core/util/export.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace ravolin {

// A running timer; destroying it stops it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Makes every timer of the app, so that back-offs, timeouts and countdowns run on
// fake time in tests. UI thread only: timers fire on the UI thread's event loop.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;

    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual std::unique_ptr<Timer> startPeriodic(std::chrono::milliseconds interval, std::function<void()> callback) = 0;

    // Completes after delay.
    QCoro::Task<> delay(std::chrono::milliseconds delay);
    // Completes after delay, or fails with Cancelled as soon as cancelToken fires (the timer stops).
    QCoro::Task<> delay(std::chrono::milliseconds delay, CancelToken cancelToken);
};

// Timers of the Qt event loop; a QTimer belongs to the thread that made it.
class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> callback) override;
    std::unique_ptr<Timer> startPeriodic(std::chrono::milliseconds interval, std::function<void()> callback) override;
};

// One QtTimerFactory for the process, for widgets made without the app's timer factory.
RAVOLIN_EXPORT TimerFactory& sharedQtTimers();

} // namespace ravolin
