#pragma once

#include "core/async/cancel_token.h"
#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/ui_thread.h"
#include "core/async/until.h"

#include <QCoroTask>
#include <functional>
#include <optional>

namespace ravolin {

// Runs asynchronous steps strictly one at a time, in the order they were queued.
// A failed step fails only its own caller; the next step still runs. A queued step
// must never await another step of the same queue (it would wait for itself).
// UI thread only.
class SerialQueue {
public:
    SerialQueue() { m_idle.complete(); m_tail = m_idle.future(); }

    // Queues step. When cancelToken fires before the step has started, the step never
    // runs and the caller fails with Cancelled; the steps after it keep their order.
    // A step that has started runs on.
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> step, std::optional<CancelToken> cancelToken = std::nullopt) {
        assertUiThread("SerialQueue");
        SharedFuture<void> previous = m_tail;
        Completer<void> done;
        m_tail = done.future();
        ++*m_queuedCount;
        return runAfter<T>(std::move(previous), std::move(done), std::move(step), m_queuedCount, std::move(cancelToken));
    }

    // Steps queued or running now.
    int pending() const { return *m_queuedCount; }

private:
    template <typename T>
    static QCoro::Task<T> runAfter(SharedFuture<void> previous, Completer<void> done, std::function<QCoro::Task<T>()> step,
                                   std::shared_ptr<int> queued, std::optional<CancelToken> cancelToken) {
        struct Finish {
            Completer<void>& done;
            SharedFuture<void>& previous;
            std::shared_ptr<int>& queued;
            ~Finish() {
                --*queued;
                // A step dropped before its turn hands the turn on once the steps before it end.
                if (previous.isCompleted()) {
                    done.complete();
                } else {
                    previous.onComplete([done = done] { done.complete(); });
                }
            }
        } finish{done, previous, queued};
        if (cancelToken) {
            co_await untilCancelled(previous, *cancelToken);
            // The turn may have come just before the token was cancelled: the step never
            // runs once its owner is gone.
            if (cancelToken->isCancelled()) {
                throw Cancelled(cancelToken->reason());
            }
        } else {
            co_await previous;
        }
        co_return co_await step();
    }

    Completer<void> m_idle;
    SharedFuture<void> m_tail;
    std::shared_ptr<int> m_queuedCount = std::make_shared<int>(0);
};

} // namespace ravolin
