#include "core/async/worker_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace ravolin {

// A start that hands it nothing starts none of its threads.
QThreadPool& workerPool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(kWorkerThreads);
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
