#pragma once

#include <QCoroTask>
#include <exception>
#include <functional>

namespace ravolin {

// How work ended, as data (a task cannot carry an exception_ptr as its value).
struct Outcome {
    // None when the work succeeded.
    std::exception_ptr failure;
};

// Awaited through a lifetime (`co_await lifetime.guard(outcomeOf(work))`), only the
// owner's own end unwinds the awaiting coroutine, never a failure of the work, which the
// caller then handles.
inline QCoro::Task<Outcome> outcomeOf(std::function<QCoro::Task<>()> work) {
    try {
        co_await work();
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

} // namespace ravolin
