#pragma once

#include "core/async/cancel_token.h"
#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/microtask.h"
#include "core/async/timer_factory.h"

#include <QCoroTask>
#include <chrono>
#include <coroutine>
#include <memory>

namespace ravolin {

namespace detail {

// Suspends until future completes or token is cancelled, whichever comes first, and
// resumes once on a later turn. await_resume answers whether the future won.
template <typename T>
class FirstOfAwaiter {
public:
    FirstOfAwaiter(SharedFuture<T> future, CancelToken token) : m_future(std::move(future)), m_token(std::move(token)) {}

    bool await_ready() const noexcept { return m_future.isCompleted() || m_token.isCancelled(); }

    void await_suspend(std::coroutine_handle<> waiter) {
        auto wake = std::make_shared<Wake>(waiter);
        // The future's callbacks already run on a later turn.
        m_future.onComplete([wake] { wake->resume(); });
        // cancel() runs its callbacks inside the caller's call: resume on a later turn instead.
        m_unlink = m_token.onCancel([wake](const QString&) { postMicrotask([wake] { wake->resume(); }); });
    }

    bool await_resume() {
        if (m_unlink) {
            m_unlink();
        }
        return m_future.isCompleted();
    }

private:
    struct Wake {
        explicit Wake(std::coroutine_handle<> handle) : waiter(handle) {}
        void resume() {
            if (auto handle = std::exchange(waiter, nullptr)) {
                handle.resume();
            }
        }
        std::coroutine_handle<> waiter;
    };

    SharedFuture<T> m_future;
    CancelToken m_token;
    CancelToken::Unlink m_unlink;
};

} // namespace detail

// Awaits future, but fails with Cancelled (the token's reason) as soon as token is
// cancelled, also when it already is. What future stands for runs on regardless.
template <typename T>
QCoro::Task<T> untilCancelled(SharedFuture<T> future, CancelToken token) {
    if (token.isCancelled()) {
        throw Cancelled(token.reason());
    }
    if (!co_await detail::FirstOfAwaiter<T>(future, token)) {
        throw Cancelled(token.reason());
    }
    if constexpr (std::is_void_v<T>) {
        future.result();
    } else {
        co_return T(future.result());
    }
}

// untilCancelled for a task, which runs to its end on its own when the wait ends early.
template <typename T>
QCoro::Task<T> untilCancelled(QCoro::Task<T> task, CancelToken token) {
    if (token.isCancelled()) {
        throw Cancelled(token.reason());
    }
    return untilCancelled(share(std::move(task)), std::move(token));
}

// Awaits future, but fails with TimedOut when it has not completed after limit on timers.
template <typename T>
QCoro::Task<T> withTimeout(SharedFuture<T> future, std::chrono::milliseconds limit, TimerFactory& timers) {
    CancelToken expired;
    const auto timer = timers.start(limit, [expired] { expired.cancel(QStringLiteral("timed out")); });
    if (!co_await detail::FirstOfAwaiter<T>(future, expired)) {
        throw TimedOut(QStringLiteral("no outcome within the time limit"));
    }
    if constexpr (std::is_void_v<T>) {
        future.result();
    } else {
        co_return T(future.result());
    }
}

template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, TimerFactory& timers) {
    return withTimeout(share(std::move(task)), limit, timers);
}

} // namespace ravolin
