/*
 * Provides the clocks, statistics, event-loop waits and client setup that chat benchmarks share.
 * An issued session becomes an ApiClient over in-memory secrets, and chatRepository joins that
 * client to an already opened store. The given TimerFactory is passed along to the transport, the
 * client, the socket and the repository. The waits run the calling thread's event loop, so a
 * QCoreApplication has to exist first, which runBenchmarks sees to.
 */
#include "support/chat_bench_support.h"

#include "core/async/run_task.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <time.h>

namespace ravolin::bench {

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The ratio is fixed here, while both times belong to the same iteration, so baselineSeconds must
// not be zero.
void PairedTimes::add(double oursSeconds, double baselineSeconds) {
    m_ours.push_back(oursSeconds);
    m_baseline.push_back(baselineSeconds);
    m_ratios.push_back(oursSeconds / baselineSeconds);
}

void PairedTimes::report(benchmark::State& state, const std::string& ours, const std::string& baseline) const {
    state.counters[ours + "_ms"] = median(m_ours) * 1000;
    state.counters[baseline + "_ms"] = median(m_baseline) * 1000;
    state.counters[ours + "_vs_" + baseline] = median(m_ratios);
}

int runBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Polls without sleeping, so done may also depend on the time or another thread. The 5 ms limit
// has done checked again even when events keep coming.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void sleepUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

QCoro::Task<std::optional<QString>> MemorySecrets::read(QString key) {
    // A key never written is absent, not an empty secret: a signed-out start must find none.
    const auto found = m_values.constFind(key);
    // The explicit optional gives both branches a common type; a stored empty string still comes
    // back as a present value.
    co_return found == m_values.cend() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<> MemorySecrets::write(QString key, QString value) {
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecrets::remove(QString key) {
    m_values.remove(key);
    co_return;
}

StoreIn::StoreIn() {
    const QString folder = dir.path();
    store = runTask(ChatStore::open(
        ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), [folder]() -> QCoro::Task<QString> { co_return folder; }}, 1,
        std::nullopt));
}

// Closing comes before the members go: store is released first, then dir, declared before it,
// removes the folder.
StoreIn::~StoreIn() {
    runTask(store->close());
}

std::shared_ptr<ApiClient> signedInClient(const QUrl& baseUrl, const testbackend::IssuedTokens& session,
                                          std::shared_ptr<TimerFactory> timers) {
    auto client = std::make_shared<ApiClient>(
        std::make_unique<HttpTransport>(baseUrl, HttpTimeouts{}, timers, std::make_shared<SystemClock>()),
        std::make_shared<TokenStore>(std::make_shared<MemorySecrets>()), timers);
    runTask(client->storeSession(Session(session.accessToken, session.refreshToken, session.userId)));
    return client;
}

std::shared_ptr<ApiClient> signedInClient(testbackend::TestBackend& backend, qint64 userId, std::shared_ptr<TimerFactory> timers) {
    return signedInClient(backend.baseUrl(), backend.issueSession(userId), std::move(timers));
}

std::shared_ptr<ChatRepository> chatRepository(testbackend::TestBackend& backend, std::shared_ptr<ApiClient> client, qint64 userId,
                                               std::shared_ptr<ChatStore> store, std::shared_ptr<TimerFactory> timers) {
    return chatRepository(backend.baseUrl(), std::move(client), userId, std::move(store), std::move(timers));
}

std::shared_ptr<ChatRepository> chatRepository(const QUrl& baseUrl, std::shared_ptr<ApiClient> client, qint64 userId,
                                               std::shared_ptr<ChatStore> store, std::shared_ptr<TimerFactory> timers) {
    // The repository takes a future store; completing it up front hands over one that is already
    // open.
    Completer<std::shared_ptr<ChatStore>> opened;
    opened.complete(std::move(store));
    ChatRepository::Setup setup;
    setup.userId = userId;
    setup.store = opened.future();
    setup.api = std::make_shared<ChatsApi>(client, std::make_shared<SystemClock>());
    setup.connect = [timers](QUrl url) { return connectChatSocket(std::move(url), timers); };
    setup.accessToken = [client](std::optional<QString> refused) { return client->ensureAccessToken(std::move(refused)); };
    setup.socketUrl = chatSocketUrl(baseUrl);
    setup.clock = std::make_shared<SystemClock>();
    // Moved last, because the connect lambda copies timers above; an earlier move would leave it
    // holding a null pointer.
    setup.timers = std::move(timers);
    return std::make_shared<ChatRepository>(std::move(setup));
}

} // namespace ravolin::bench
