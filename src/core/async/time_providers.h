#pragma once

#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "core/state/provider.h"

#include <memory>

namespace ravolin {

// The app's clock; tests put a fake clock in its place.
inline const Provider<std::shared_ptr<Clock>> clockProvider{
    [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); }, "clockProvider"};

// Makes every timer of the app, including the container's retry delays; tests put fake time in its place.
inline const Provider<std::shared_ptr<TimerFactory>> timerFactoryProvider{
    [](Ref&) -> std::shared_ptr<TimerFactory> { return std::make_shared<QtTimerFactory>(); }, "timerFactoryProvider"};

} // namespace ravolin
