#include "support/wait_until.h"

#include "core/async/microtask.h"
#include "core/async/worker_pool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <QTimer>

namespace ravolin::test {

namespace {
// How often a waiting loop wakes up to look at its condition.
constexpr std::chrono::milliseconds kWakeInterval{5};
} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QTimer wake;
    wake.start(kWakeInterval);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void finishWorkerJobs() {
    QThreadPool& pool = workerPool();
    for (;;) {
        // Idle before the UI's turn: every finished job's answer was posted by then.
        const bool idle = pool.activeThreadCount() == 0;
        drainMicrotasks();
        QCoreApplication::sendPostedEvents();
        drainMicrotasks();
        if (idle && pool.activeThreadCount() == 0) {
            return;
        }
        pool.waitForDone();
    }
}

} // namespace ravolin::test
