#include "core/async/worker_pool.h"

#include <QThreadPool>

namespace ravolin {

void startOnWorkerPool(std::function<void()> job) {
    QThreadPool::globalInstance()->start(std::move(job));
}

} // namespace ravolin
