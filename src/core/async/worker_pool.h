#pragma once

#include "core/async/off_thread_call.h"
#include "core/util/export.h"

#include <QCoroTask>
#include <functional>
#include <type_traits>

class QThreadPool;

namespace ravolin {

// Jobs of the app's worker pool that run at once: one per core, and never fewer than
// two, so that one long job (a key being made, a big picture decoded) leaves a thread.
RAVOLIN_EXPORT int workerThreadCount();

// The app's pool of worker threads (file-system work, image re-encoding), made at its
// first use; its threads start as jobs come. It is the app's own: Qt's global pool stays
// free for Qt's paint helpers (the raster engine splits large fills over it and the frame
// waits for every part), so that a long job here never holds up a frame.
RAVOLIN_EXPORT QThreadPool& workerPool();

// Hands job to the app's worker pool.
RAVOLIN_EXPORT void startOnWorkerPool(std::function<void()> job);

// Runs fn on the worker pool and answers its result on the UI thread; a failure thrown
// by fn is rethrown to the awaiting coroutine unchanged. fn must not touch UI-thread
// state: give it copies of what it needs.
template <typename F>
auto runOnWorker(F fn) -> QCoro::Task<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    co_return co_await detail::OffThreadCall<T>(startOnWorkerPool, std::function<T()>(std::move(fn)));
}

} // namespace ravolin
