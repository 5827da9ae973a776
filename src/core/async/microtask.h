#pragma once

#include "core/util/export.h"

#include <QCoroTask>
#include <functional>

namespace ravolin {

// Runs fn on a later turn of the UI thread's event loop, before the next frame,
// never inside the caller's own call. UI thread only (other threads use postToUi).
RAVOLIN_EXPORT void postMicrotask(std::function<void()> fn);

// Runs every microtask that is due, including those that the running ones post.
void drainMicrotasks();

// Suspends the calling coroutine until a later turn of the event loop.
QCoro::Task<> nextTurn();

} // namespace ravolin
