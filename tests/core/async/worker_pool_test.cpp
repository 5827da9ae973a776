/*
 * Measures the pool's limit by starting one job more than it has threads and holding each at a
 * semaphore, so the last cannot start before the release. The jobs use the test's locals by
 * reference, so it waits for all to finish before returning.
 */
#include "core/async/worker_pool.h"
#include "support/wait_until.h"

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

TEST(WorkerPool, RunsAtMostItsThreadsAtOnceAndLeavesQtsPoolFree) {
    QSemaphore gate;
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    const int threads = workerThreadCount();
    const int jobs = threads + 1;
    for (int i = 0; i < jobs; ++i) {
        startOnWorkerPool([&] {
            ++started;
            const int now = ++running;
            int most = mostAtOnce.load();
            // Raises the maximum without a lock: a failed exchange reloads most, and the loop ends
            // once another job has stored as much.
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            gate.acquire();
            --running;
            ++finished;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return started == threads; }));

    // Every worker is held: Qt's own pool, which the raster engine paints with, still runs.
    std::atomic<bool> qtRan = false;
    QThreadPool::globalInstance()->start([&] { qtRan = true; });
    EXPECT_TRUE(waitUntil([&] { return qtRan.load(); }));
    EXPECT_EQ(started, threads);

    // One permit per job, including the one still queued.
    gate.release(jobs);
    ASSERT_TRUE(waitUntil([&] { return finished == jobs; }));
    EXPECT_EQ(mostAtOnce, threads);
}
