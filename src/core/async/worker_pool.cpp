#include "core/async/worker_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace ravolin {

// Fewest threads of the worker pool, whatever the machine.
constexpr int kFewestWorkerThreads = 2;

int workerThreadCount() {
    return std::max(kFewestWorkerThreads, QThread::idealThreadCount());
}

// A start that hands it nothing starts none of its threads.
QThreadPool& workerPool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(workerThreadCount());
        // As on Qt's own pool, the jobs still running end before the application object.
        qAddPostRoutine([] { workerPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

void startOnWorkerPool(std::function<void()> job) {
    workerPool().start(std::move(job));
}

} // namespace ravolin
