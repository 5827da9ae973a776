#pragma once

#include "core/async/cancelled.h"
#include "core/util/log.h"

#include <QCoroTask>
#include <QString>

namespace ravolin {

// Starts task without waiting for it. A failure is logged as failureLine + " (" +
// the failure's type + ")" and never reaches the event loop; a coroutine whose owner
// is gone (LifetimeEnded) ends silently.
template <typename T>
void detach(QCoro::Task<T> task, QString failureLine) {
    [](QCoro::Task<T> running, QString line) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (const LifetimeEnded&) {
        } catch (...) {
            logFailure(line, std::current_exception());
        }
    }(std::move(task), std::move(failureLine));
}

} // namespace ravolin
