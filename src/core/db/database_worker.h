#pragma once

#include <functional>
#include <memory>

namespace ravolin {

// The one thread of a database: runs posted jobs one at a time, in the order posted.
// Destroying it returns at once: the thread runs the jobs already posted, then ends on
// its own. Threads still finishing their jobs are waited for when the application
// object is destroyed (or at process exit when there is none), so that no job is cut
// off half way and no thread outlives what it uses.
class DatabaseWorker {
public:
    DatabaseWorker();
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    void post(std::function<void()> job);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

} // namespace ravolin
