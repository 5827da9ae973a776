// Requests through ApiClient against the local backend, beside raw
// QNetworkAccessManager requests to the same endpoint in the same run. The backend runs
// in a process of its own (this program started again as its backend), so that
// its work is not counted as the client's: the figure that matters is the client's own
// CPU time per request (the process's, every thread included), with the wall time
// beside it. The ratio is the request core's cost: bearer, stage timeouts, coroutines,
// error mapping (goal: 1.1). The last line is that ratio, for scripts to read.
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "platform/secure_store.h"
#include "quit_on_signals.h"
#include "support/backend_process.h"
#include "support/median_reporter.h"
#include "test_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace ravolin;

namespace {

// The client needs a secure store; the benchmark measures requests, not the keychain.
class NoteStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_return m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        m_values.remove(key);
        co_return;
    }

private:
    QMap<QString, QString> m_values;
};

// What the backend process hands over on its standard output, one line each.
struct BackendAddress {
    QUrl baseUrl;
    QString accessToken;
    QString refreshToken;
    qint64 userId = 0;
};

// The backend process: the backend with one signed-in user, until this process is ended.
int serveBackend(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testbackend::quitOnTerminationSignals();
    testbackend::TestBackend server;
    server.start();
    const auto user = server.addUser({QStringLiteral("bench@example.test"), {}, QStringLiteral("Bench")});
    const testbackend::IssuedTokens tokens = server.issueSession(user.id);
    std::printf("%s\n%s\n%s\n%lld\n", qPrintable(server.baseUrl().toString()), qPrintable(tokens.accessToken),
                qPrintable(tokens.refreshToken), static_cast<long long>(tokens.userId));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The backend process, started once for the run and ended with it.
class BackendProcess {
public:
    BackendProcess() : m_process(4, std::chrono::seconds(10)) {
        const QList<QByteArray>& lines = m_process.lines();
        if (!lines.isEmpty()) {
            m_address = BackendAddress{QUrl(QString::fromUtf8(lines[0])), QString::fromUtf8(lines[1]),
                                       QString::fromUtf8(lines[2]), lines[3].toLongLong()};
        }
    }

    void stop() { m_process.stop(); }
    bool isRunning() const { return m_address.baseUrl.isValid(); }
    const BackendAddress& address() const { return m_address; }

private:
    bench::BackendProcess m_process;
    BackendAddress m_address;
};

BackendProcess& backend() {
    static BackendProcess instance;
    return instance;
}

// The baseline: the same GET, bearer and JSON decoding, awaited the same way, without the core.
QCoro::Task<QJsonObject> rawGet(QNetworkAccessManager& manager, QNetworkRequest request) {
    QNetworkReply* reply = manager.get(request);
    co_await reply;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        co_return QJsonObject();
    }
    co_return QJsonDocument::fromJson(reply->readAll()).object();
}

void rawRequests(benchmark::State& state) {
    if (!backend().isRunning()) {
        state.SkipWithError("the backend process did not start");
        return;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(backend().address().baseUrl.resolved(QUrl(QStringLiteral("/v1/me"))));
    request.setRawHeader("Authorization", "Bearer " + backend().address().accessToken.toUtf8());
    for (auto _ : state) {
        const QJsonObject me = runTask(rawGet(manager, request));
        if (me.isEmpty()) {
            state.SkipWithError("the raw request failed");
        }
        benchmark::DoNotOptimize(me);
    }
    state.SetItemsProcessed(state.iterations());
}

void apiClientRequests(benchmark::State& state) {
    if (!backend().isRunning()) {
        state.SkipWithError("the backend process did not start");
        return;
    }
    auto timers = std::make_shared<QtTimerFactory>();
    auto client = std::make_shared<ApiClient>(
        std::make_unique<HttpTransport>(backend().address().baseUrl, HttpTimeouts{}, timers, std::make_shared<SystemClock>()),
        std::make_shared<TokenStore>(std::make_shared<NoteStore>()), timers);
    const auto& tokens = backend().address();
    runTask(client->storeSession(Session(tokens.accessToken, tokens.refreshToken, tokens.userId)));
    for (auto _ : state) {
        const QJsonObject me = runTask(client->get(QStringLiteral("/v1/me")));
        if (me.isEmpty()) {
            state.SkipWithError("the request failed");
        }
        benchmark::DoNotOptimize(me);
    }
    state.SetItemsProcessed(state.iterations());
}

// Repeated and interleaved (see main), so that a busy machine slows both sides alike;
// CPU time is the whole process's, the network thread of Qt included.
BENCHMARK(rawRequests)
    ->Name("RawQNetworkAccessManager/GET /v1/me")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(0.2)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(apiClientRequests)
    ->Name("ApiClient/GET /v1/me")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(0.2)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The ratios of the two medians: wall time, then the client's CPU time per request.
void printRatios(const bench::MedianReporter& reporter) {
    const auto raw = reporter.find("RawQNetworkAccessManager");
    const auto core = reporter.find("ApiClient");
    if (!raw || !core || raw->wall <= 0 || raw->cpu <= 0) {
        return;
    }
    std::printf("\nApiClient / raw QNetworkAccessManager, wall time per request (median of 15): %.3f\n",
                core->wall / raw->wall);
    std::printf("ApiClient / raw QNetworkAccessManager, client CPU per request (median of 15): %.3f\n",
                core->cpu / raw->cpu);
}

} // namespace

int main(int argc, char** argv) {
    if (bench::servesBackend(argc, argv)) {
        return serveBackend(argc, argv);
    }
    QCoreApplication application(argc, argv);
    bench::MedianReporter reporter;
    bench::runBenchmarks(reporter, argc, argv, {"--benchmark_enable_random_interleaving=true"});
    backend().stop();
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
