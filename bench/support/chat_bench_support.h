#pragma once

#include "core/async/timer_factory.h"
#include "core/net/api_client.h"
#include "features/chat/data/chat_repository.h"
#include "platform/secure_store.h"
#include "support/process_timing.h"
#include "test_backend.h"

#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ravolin::bench {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start);
// The value that share (0 to 1) of values are below: 0.99 gives the 99th percentile.
double percentile(std::vector<double> values, double share);
// CPU time of the calling thread, in seconds: what the thread itself spent, without the
// time other processes of a busy machine took from it.
double threadCpuSeconds();
// The times of the path measured and of its baseline, one pair per iteration. The ratio
// reported is the median of the iterations' ratios, which a burst of load on the machine
// during one iteration does not move.
class PairedTimes {
public:
    void add(double oursSeconds, double baselineSeconds);
    // Sets the counters <ours>_ms, <baseline>_ms and <ours>_vs_<baseline>.
    void report(benchmark::State& state, const std::string& ours, const std::string& baseline) const;

private:
    std::vector<double> m_ours;
    std::vector<double> m_baseline;
    std::vector<double> m_ratios;
};

// The main of a chat benchmark program: the Qt application, then the benchmarks.
int runBenchmarks(int argc, char** argv);

// Runs the event loop until done holds.
void spinUntil(const std::function<bool()>& done);
// Runs the event loop until done holds, asleep while no event comes: the wait for another
// process's answers costs no CPU time of this one. done must turn true in a handler of this
// thread's events.
void sleepUntil(const std::function<bool()>& done);

// The refresh token lives here only for the run.
class MemorySecrets final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QHash<QString, QString> m_values;
};

// A chat store of user 1 in a folder of its own, closed and removed at the end.
struct StoreIn {
    QTemporaryDir dir;
    std::shared_ptr<ChatStore> store;

    StoreIn();
    ~StoreIn();
};

// The API client of the session's user on the backend at baseUrl, on real time.
std::shared_ptr<ApiClient> signedInClient(const QUrl& baseUrl, const testbackend::IssuedTokens& session,
                                          std::shared_ptr<TimerFactory> timers);
// The API client of a user with a fresh session of the backend, on real time.
std::shared_ptr<ApiClient> signedInClient(testbackend::TestBackend& backend, qint64 userId, std::shared_ptr<TimerFactory> timers);

// The user's chat repository on store, talking to the backend at baseUrl on real time; not resumed.
std::shared_ptr<ChatRepository> chatRepository(const QUrl& baseUrl, std::shared_ptr<ApiClient> client, qint64 userId,
                                               std::shared_ptr<ChatStore> store, std::shared_ptr<TimerFactory> timers);
std::shared_ptr<ChatRepository> chatRepository(testbackend::TestBackend& backend, std::shared_ptr<ApiClient> client, qint64 userId,
                                               std::shared_ptr<ChatStore> store, std::shared_ptr<TimerFactory> timers);

} // namespace ravolin::bench
