#pragma once

#include "core/async/completer.h"

#include <QCoroTask>
#include <functional>

namespace ravolin {

// Runs asynchronous steps strictly one at a time, in the order they were queued.
// A failed step fails only its own caller; the next step still runs. A queued step
// must never await another step of the same queue (it would wait for itself).
class SerialQueue {
public:
    SerialQueue() { m_idle.complete(); m_tail = m_idle.future(); }

    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> step) {
        SharedFuture<void> previous = m_tail;
        Completer<void> done;
        m_tail = done.future();
        ++*m_queuedCount;
        return runAfter<T>(std::move(previous), std::move(done), std::move(step), m_queuedCount);
    }

    // Steps queued or running now.
    int pending() const { return *m_queuedCount; }

private:
    template <typename T>
    static QCoro::Task<T> runAfter(SharedFuture<void> previous, Completer<void> done,
                                   std::function<QCoro::Task<T>()> step, std::shared_ptr<int> queued) {
        co_await previous;
        struct Finish {
            Completer<void>& done;
            std::shared_ptr<int>& queued;
            ~Finish() {
                --*queued;
                done.complete();
            }
        } finish{done, queued};
        co_return co_await step();
    }

    Completer<void> m_idle;
    SharedFuture<void> m_tail;
    std::shared_ptr<int> m_queuedCount = std::make_shared<int>(0);
};

} // namespace ravolin
