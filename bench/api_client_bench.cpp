// Requests per second through ApiClient against the local backend, beside raw
// QNetworkAccessManager requests to the same endpoint in the same run. The ratio is the
// request core's cost: bearer, stage timeouts, coroutines, error mapping.
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "platform/secure_store.h"
#include "test_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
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

struct Backend {
    testbackend::TestBackend server;
    testbackend::IssuedTokens tokens;

    Backend() {
        server.start();
        const auto user = server.addUser({QStringLiteral("bench@example.test"), {}, QStringLiteral("Bench")});
        tokens = server.issueSession(user.id);
    }
};

Backend& backend() {
    static Backend instance;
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
    QNetworkAccessManager manager;
    QNetworkRequest request(backend().server.baseUrl().resolved(QUrl(QStringLiteral("/v1/me"))));
    request.setRawHeader("Authorization", "Bearer " + backend().tokens.accessToken.toUtf8());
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
    auto timers = std::make_shared<QtTimerFactory>();
    auto client = std::make_shared<ApiClient>(
        std::make_unique<HttpTransport>(backend().server.baseUrl(), HttpTimeouts{}, timers, std::make_shared<SystemClock>()),
        std::make_shared<TokenStore>(std::make_shared<NoteStore>()), timers);
    const auto& tokens = backend().tokens;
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

// Repeated and interleaved (see main), so that a busy machine slows both sides alike.
BENCHMARK(rawRequests)->Name("RawQNetworkAccessManager/GET /v1/me")->UseRealTime()->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(apiClientRequests)->Name("ApiClient/GET /v1/me")->UseRealTime()->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);

// Prints the usual table, then the ratio of the two medians of requests per second.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (run.aggregate_name == "median" && rate != run.counters.end()) {
                m_rates[run.benchmark_name()] = rate->second.value;
            }
        }
    }

    void printRatio() const {
        const double raw = rateOf("RawQNetworkAccessManager");
        const double core = rateOf("ApiClient");
        if (raw > 0 && core > 0) {
            std::printf("\nApiClient / raw QNetworkAccessManager requests per second: %.3f (core overhead %.1f %%, goal < 10 %%)\n",
                        core / raw, (1.0 - core / raw) * 100.0);
        }
    }

private:
    double rateOf(const std::string& prefix) const {
        for (const auto& [name, rate] : m_rates) {
            if (name.rfind(prefix, 0) == 0) {
                return rate;
            }
        }
        return 0;
    }

    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
