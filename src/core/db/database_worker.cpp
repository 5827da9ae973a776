#include "core/db/database_worker.h"

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace ravolin {

struct DatabaseWorker::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;

    void loop() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

namespace {

// Every worker thread that has not been joined yet. A thread that has ended is joined
// when the next one starts (its join returns at once); the others are joined when the
// application object is destroyed, or at process exit, if their database was let go (so
// its file gets closed). A database still held then (by work that never ended) would
// keep its thread waiting for jobs forever: that thread is left to end with the process.
class WorkerThreads {
public:
    static WorkerThreads& instance() {
        static WorkerThreads threads;
        return threads;
    }

    ~WorkerThreads() { joinAll(); }

    // Runs body on a thread of its own; released says whether its database was let go.
    void start(std::function<void()> body, std::function<bool()> released) {
        std::list<Entry> ended;
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const auto current = it++;
            if (current->ended->load()) {
                ended.splice(ended.end(), m_entries, current);
            }
        }
        for (Entry& entry : ended) {
            entry.thread.join();
        }
        auto endedFlag = std::make_shared<std::atomic<bool>>(false);
        m_entries.push_back(Entry{std::thread([body = std::move(body), endedFlag]() mutable {
                                      body();
                                      // Nothing of the body is left once the thread says it has ended.
                                      body = nullptr;
                                      endedFlag->store(true);
                                  }),
                                  endedFlag, std::move(released)});
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && app != m_joinedAtExitOf) {
            m_joinedAtExitOf = app;
            qAddPostRoutine(&WorkerThreads::joinAtApplicationExit);
        }
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
        std::function<bool()> released;
    };

    static void joinAtApplicationExit() {
        WorkerThreads& threads = instance();
        {
            std::lock_guard lock(threads.m_mutex);
            threads.m_joinedAtExitOf = nullptr;
        }
        threads.joinAll();
    }

    void joinAll() {
        std::list<Entry> running;
        {
            std::lock_guard lock(m_mutex);
            running.swap(m_entries);
        }
        for (Entry& entry : running) {
            if (entry.ended->load() || entry.released()) {
                entry.thread.join();
            } else {
                entry.thread.detach();
            }
        }
    }

    std::mutex m_mutex;
    std::list<Entry> m_entries;
    // The application object whose destruction joins the threads.
    const QCoreApplication* m_joinedAtExitOf = nullptr;
};

} // namespace

DatabaseWorker::DatabaseWorker() : m_queue(std::make_shared<Queue>()) {
    WorkerThreads::instance().start([queue = m_queue] { queue->loop(); },
                                    [queue = std::weak_ptr<Queue>(m_queue)] {
                                        const auto held = queue.lock();
                                        if (!held) {
                                            return true;
                                        }
                                        std::lock_guard lock(held->mutex);
                                        return held->stopping;
                                    });
}

DatabaseWorker::~DatabaseWorker() {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
    }
    m_queue->wake.notify_one();
}

void DatabaseWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

} // namespace ravolin
