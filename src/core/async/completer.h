#pragma once

#include "core/async/microtask.h"
#include "core/async/ui_thread.h"

#include <QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace ravolin {

namespace detail {

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
struct FutureState {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool completed = false;
    std::vector<std::function<void()>> callbacks;

    void settle() {
        completed = true;
        auto pending = std::move(callbacks);
        callbacks.clear();
        for (auto& callback : pending) {
            // Waiters run on a later turn, like a completed future's continuations:
            // the completing code finishes its own step first.
            postMicrotask(std::move(callback));
        }
    }
};

} // namespace detail

// The result of a one-shot operation that any number of callers may await; each
// gets the same value or the same failure. UI thread only, like its Completer: a result
// made on another thread comes over through postToUi.
template <typename T>
class SharedFuture {
public:
    SharedFuture() = default;
    explicit SharedFuture(std::shared_ptr<detail::FutureState<T>> state) : m_state(std::move(state)) {}

    bool isValid() const { return m_state != nullptr; }
    bool isCompleted() const { return m_state && m_state->completed; }
    bool hasError() const { return isCompleted() && m_state->error != nullptr; }

    // Runs callback (on a later turn) once the future completes, with or without failure.
    void onComplete(std::function<void()> callback) const {
        assertUiThread("SharedFuture");
        if (m_state->completed) {
            postMicrotask(std::move(callback));
        } else {
            m_state->callbacks.push_back(std::move(callback));
        }
    }

    // A completed future's result; rethrows its failure.
    decltype(auto) result() const {
        if (m_state->error) {
            std::rethrow_exception(m_state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return static_cast<const T&>(*m_state->value);
        }
    }

    struct Awaiter {
        std::shared_ptr<detail::FutureState<T>> state;
        bool await_ready() const noexcept { return state->completed; }
        void await_suspend(std::coroutine_handle<> handle) {
            assertUiThread("SharedFuture");
            state->callbacks.push_back([handle] { handle.resume(); });
        }
        T await_resume() const {
            if (state->error) {
                std::rethrow_exception(state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *state->value;
            }
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // A task that ends with this future, for code that wants a QCoro::Task.
    QCoro::Task<T> wait() const {
        auto state = m_state;
        co_return co_await Awaiter{state};
    }

    bool operator==(const SharedFuture& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::FutureState<T>> m_state;
};

// The producing side of a SharedFuture: completes it once; later completions are ignored.
// UI thread only: waiters are woken through microtasks of the UI thread's event loop.
template <typename T>
class Completer {
public:
    Completer() : m_state(std::make_shared<detail::FutureState<T>>()) {}

    SharedFuture<T> future() const { return SharedFuture<T>(m_state); }
    bool isCompleted() const { return m_state->completed; }

    template <typename U = T>
        requires(!std::is_void_v<U>)
    bool complete(U value) const {
        assertUiThread("Completer");
        if (m_state->completed) {
            return false;
        }
        m_state->value.emplace(std::move(value));
        m_state->settle();
        return true;
    }

    template <typename U = T>
        requires std::is_void_v<U>
    bool complete() const {
        assertUiThread("Completer");
        if (m_state->completed) {
            return false;
        }
        m_state->value.emplace();
        m_state->settle();
        return true;
    }

    bool completeError(std::exception_ptr error) const {
        assertUiThread("Completer");
        if (m_state->completed) {
            return false;
        }
        m_state->error = std::move(error);
        m_state->settle();
        return true;
    }

private:
    std::shared_ptr<detail::FutureState<T>> m_state;
};

// Runs task to its end on its own and shares its outcome with every awaiter.
template <typename T>
SharedFuture<T> share(QCoro::Task<T> task) {
    Completer<T> completer;
    [](QCoro::Task<T> running, Completer<T> done) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                done.complete();
            } else {
                done.complete(co_await std::move(running));
            }
        } catch (...) {
            done.completeError(std::current_exception());
        }
    }(std::move(task), completer);
    return completer.future();
}

} // namespace ravolin
