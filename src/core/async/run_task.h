#pragma once

#include "core/util/error.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace ravolin {

class TaskTimedOut : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("TaskTimedOut"); }
};

// Runs the event loop until task ends and answers its result (or rethrows its
// failure); fails with TaskTimedOut when it has not ended within timeout. For tests,
// benchmarks and command-line tools, never for app code on the UI thread.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct Outcome {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    [](QCoro::Task<T> running, std::shared_ptr<Outcome> out, QPointer<QEventLoop> quit) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                out->value.emplace();
            } else {
                out->value.emplace(co_await std::move(running));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
        if (quit) {
            quit->quit();
        }
    }(std::move(task), outcome, QPointer<QEventLoop>(&loop));
    if (!outcome->done) {
        // Owned here, so it is gone when the task ends: a single-shot timer of Qt's would
        // stay registered for the whole timeout, and thousands of them slow every event loop.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(timeout);
        loop.exec();
    }
    if (!outcome->done) {
        throw TaskTimedOut(QStringLiteral("task did not end in time"));
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

} // namespace ravolin
