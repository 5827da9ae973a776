#pragma once

#include "core/async/ui_thread.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace ravolin::detail {

// Awaits body run on another thread: dispatch hands the job to that thread (a database's
// worker, the worker pool). The result, or the failure, comes back to the UI thread,
// where the awaiting coroutine resumes on a later turn.
template <typename T>
class OffThreadCall {
public:
    using Dispatch = std::function<void(std::function<void()> job)>;

    OffThreadCall(Dispatch dispatch, std::function<T()> body)
        : m_dispatch(std::move(dispatch)), m_body(std::move(body)), m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        m_state->waiter = waiter;
        m_dispatch([state = m_state, body = std::move(m_body)]() {
            try {
                if constexpr (std::is_void_v<T>) {
                    body();
                    state->value.emplace();
                } else {
                    state->value.emplace(body());
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            postToUi([state] { state->waiter.resume(); });
        });
    }

    T await_resume() {
        if (m_state->error) {
            std::rethrow_exception(m_state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*m_state->value);
        }
    }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    Dispatch m_dispatch;
    std::function<T()> m_body;
    std::shared_ptr<State> m_state;
};

} // namespace ravolin::detail
