#pragma once

#include "core/async/lifetime.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <variant>

namespace ravolin {

// What the call controllers share about their asynchronous steps.

// A step's value, or its failure.
template <typename T>
struct Attempt {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr failure;
};

// Awaits step through lifetime and answers its outcome as data; only the owner's end
// (LifetimeEnded) still ends the awaiting coroutine.
template <typename T>
QCoro::Task<Attempt<T>> attemptThrough(const Lifetime& lifetime, QCoro::Task<T> step) {
    Attempt<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await lifetime.guard(std::move(step));
            outcome.value.emplace();
        } else {
            outcome.value = co_await lifetime.guard(std::move(step));
        }
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Whether failure is an ApiError with one of codes.
bool isApiCode(const std::exception_ptr& failure, std::initializer_list<const char*> codes);

// area + "api " and the code of an API failure, its kind without one, or the type of
// any other failure ("call: api BUSY", "group call: api network").
void logApiFailure(const QString& area, const std::exception_ptr& failure);

// Runs request without waiting; a failure is logged as an API failure of area.
template <typename T>
void requestInBackground(QCoro::Task<T> request, QString area) {
    [](QCoro::Task<T> running, QString where) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            logApiFailure(where, std::current_exception());
        }
    }(std::move(request), std::move(area));
}

} // namespace ravolin
