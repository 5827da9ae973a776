// The feed's paged lists and its like loop against the local backend, each beside a
// plain baseline measured in the same run. The backend runs in a process of its own (this
// program started again as its backend), so that its work is not counted as the
// client's: the figures are the client's own CPU time (the process's, every thread
// included), with the wall time beside them.
//
// Paging: 10,000 posts of a friend's feed, 500 pages of 20, through PostsPageNotifier (each
// page decoded, the hidden authors filtered, listed ids skipped, the keyed list appended
// to and published to a listener) beside plain requests of the same pages parsed into the
// same records and appended to a vector with an id set. Goal: the last 20 pages cost
// within 1.5 times the first 20 (appending does not grow with the list).
//
// Like storm: 1,000 taps on one post while its like request is held at the server, with
// the 10,000-post feed (shown through a keyed list model), the author's list and the
// post's page alive: the requests sent, and the CPU per tap beside one post replaced in a
// plain vector with one model signal.
//
// The ratios are printed last, for scripts to read.
#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "core/state/keyed_list_model.h"
#include "core/state/provider_container.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/token_store.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "posts/posts_area.h"
#include "people/people_area.h"
#include "quit_on_signals.h"
#include "support/backend_process.h"
#include "support/chat_bench_support.h"
#include "support/median_reporter.h"
#include "test_backend.h"
#include "support/process_timing.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <cstdio>
#include <ctime>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

using namespace ravolin;
using ravolin::bench::processCpuSeconds;
using namespace Qt::StringLiterals;

namespace {

// Posts in the friend's feed, and posts per page while paging through it.
constexpr int kPosts = 10'000;
constexpr int kPageSize = 20;
// Pages whose cost is compared: the first and the last this many.
constexpr int kComparedPages = 20;
// Posts per page while the storm's feed loads: its setup, not measured.
constexpr int kSetupPageSize = 500;
// Taps of one storm, and how long the server holds the like request meanwhile.
constexpr int kTaps = 1'000;
constexpr int kHoldMs = 3'000;


// What the backend process hands over on its standard output, one line each.
struct BackendAddress {
    QUrl baseUrl;
    QString accessToken;
    QString refreshToken;
    qint64 readerId = 0;
    qint64 friendId = 0;
};

// The backend process: a reader and a friend with 10,000 posts, until this process is ended.
int serveBackend(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testbackend::quitOnTerminationSignals();
    testbackend::TestBackend server;
    server.start();
    const auto reader = server.addUser({u"reader@example.test"_s, {}, u"Reader"_s});
    const auto author = server.addUser({u"author@example.test"_s, {}, u"Author"_s});
    server.people().befriend(reader.id, author.id);
    server.posts().addPosts(testbackend::NewPost{author.id, u"A post of a friend, long enough to be a real one"_s}, kPosts);
    const testbackend::IssuedTokens tokens = server.issueSession(reader.id);
    std::printf("%s\n%s\n%s\n%lld\n%lld\n", qPrintable(server.baseUrl().toString()), qPrintable(tokens.accessToken),
                qPrintable(tokens.refreshToken), static_cast<long long>(reader.id), static_cast<long long>(author.id));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The backend process, started once for the run and ended with it.
class BackendProcess {
public:
    BackendProcess() : m_process(5, std::chrono::seconds(60)) {
        const QList<QByteArray>& lines = m_process.lines();
        if (!lines.isEmpty()) {
            m_address = BackendAddress{QUrl(QString::fromUtf8(lines[0])), QString::fromUtf8(lines[1]), QString::fromUtf8(lines[2]),
                                       lines[3].toLongLong(), lines[4].toLongLong()};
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

QCoro::Task<QByteArray> rawSend(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb, QByteArray body) {
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    co_await reply;
    reply->deleteLater();
    co_return reply->readAll();
}

// A request of the backend's control interface.
QJsonObject control(const QString& path, const QJsonObject& body = {}, const QByteArray& verb = "POST") {
    QNetworkAccessManager manager;
    QNetworkRequest request(backend().address().baseUrl.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return QJsonDocument::fromJson(runTask(rawSend(manager, request, verb, QJsonDocument(body).toJson()))).object();
}

void setPageSize(int size) {
    control(u"/_control/posts/settings"_s, {{u"pageSize"_s, size}});
}

// The reader's app: a signed-in API client and a container with the feed's providers.
class ReaderSession final : public SessionController {
public:
    SessionState build() override {
        SignedIn state;
        state.account.id = backend().address().readerId;
        state.account.displayName = u"Reader"_s;
        return state;
    }
};

std::unique_ptr<ProviderContainer> readerApp() {
    auto timers = std::make_shared<QtTimerFactory>();
    auto client = std::make_shared<ApiClient>(
        std::make_unique<HttpTransport>(backend().address().baseUrl, HttpTimeouts{}, timers, std::make_shared<SystemClock>()),
        std::make_shared<TokenStore>(std::make_shared<bench::MemorySecrets>()), timers);
    const BackendAddress& address = backend().address();
    runTask(client->storeSession(Session(address.accessToken, address.refreshToken, address.readerId)));
    return std::make_unique<ProviderContainer>(std::vector<Override>{
        apiClientProvider.overrideWithValue(client),
        sessionControllerProvider.overrideWith([] { return std::make_unique<ReaderSession>(); }),
    });
}

// The home feed's list.
const auto kHomeFeed = postsPageProvider(std::nullopt);

// Client CPU per page, over all runs, of the first and the last pages.
std::vector<double> g_firstPages;
std::vector<double> g_lastPages;

void recordPage(int page, double seconds) {
    if (page < kComparedPages) {
        g_firstPages.push_back(seconds);
    } else if (page >= kPosts / kPageSize - kComparedPages) {
        g_lastPages.push_back(seconds);
    }
}

void pagedNotifier(benchmark::State& state) {
    if (!backend().isRunning()) {
        state.SkipWithError("the backend process did not start");
        return;
    }
    setPageSize(kPageSize);
    for (auto _ : state) {
        const auto app = readerApp();
        std::size_t published = 0;
        const Subscription shown = app->listen(kHomeFeed, [&published](const auto&, const AsyncValue<PostsPage>& next) {
            published += next.hasValue() ? 1 : 0;
        });
        double before = processCpuSeconds();
        runTask(app->readFuture(kHomeFeed));
        int page = 0;
        recordPage(page++, processCpuSeconds() - before);
        PostsPageNotifier& feed = app->read(kHomeFeed.notifier());
        while (app->read(kHomeFeed).value().next) {
            before = processCpuSeconds();
            runTask(feed.loadMore());
            recordPage(page++, processCpuSeconds() - before);
        }
        if (app->read(kHomeFeed).value().posts.size() != kPosts) {
            state.SkipWithError("the feed did not list every post");
        }
        benchmark::DoNotOptimize(published);
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}

// The baseline: the same pages, requested and parsed into the same records, kept in a
// vector with an id set.
void plainRequests(benchmark::State& state) {
    if (!backend().isRunning()) {
        state.SkipWithError("the backend process did not start");
        return;
    }
    setPageSize(kPageSize);
    QNetworkAccessManager manager;
    for (auto _ : state) {
        std::vector<Post> posts;
        QSet<qint64> ids;
        std::optional<qint64> next;
        do {
            QUrl url = backend().address().baseUrl.resolved(QUrl(u"/v1/feed"_s));
            if (next) {
                url.setQuery(QUrlQuery{{u"before"_s, QString::number(*next)}});
            }
            QNetworkRequest request(url);
            request.setRawHeader("Authorization", "Bearer " + backend().address().accessToken.toUtf8());
            const QJsonObject answer = QJsonDocument::fromJson(runTask(rawSend(manager, request, "GET", {}))).object();
            for (const QJsonValue& item : answer.value(u"posts"_s).toArray()) {
                Post post = Post::fromJson(item.toObject());
                if (!ids.contains(post.id)) {
                    ids.insert(post.id);
                    posts.push_back(std::move(post));
                }
            }
            const QJsonValue cursor = answer.value(u"next"_s);
            next = cursor.isDouble() ? std::optional<qint64>(cursor.toInteger()) : std::nullopt;
        } while (next);
        if (posts.size() != std::size_t(kPosts)) {
            state.SkipWithError("the plain requests did not list every post");
        }
        benchmark::DoNotOptimize(posts);
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}

// The storm's app: the whole feed shown through a model, the author's list and the
// post's page loaded. Made once; each storm taps a post of its own.
struct StormApp {
    std::unique_ptr<ProviderContainer> container = readerApp();
    KeyedListModel<Post> model;
    std::vector<Subscription> alive;
    QList<qint64> stormed;
};

StormApp& stormApp() {
    static StormApp* app = [] {
        auto* made = new StormApp;
        setPageSize(kSetupPageSize);
        ProviderContainer& container = *made->container;
        made->alive.push_back(container.listen(kHomeFeed, [made](const auto&, const AsyncValue<PostsPage>& next) {
            if (next.hasValue()) {
                made->model.setList(next.value().posts);
            }
        }));
        runTask(container.readFuture(kHomeFeed));
        while (container.read(kHomeFeed).value().next) {
            runTask(container.read(kHomeFeed.notifier()).loadMore());
        }
        const auto authorsList = postsPageProvider(backend().address().friendId);
        made->alive.push_back(container.listen(authorsList, [](const auto&, const auto&) {}));
        runTask(container.readFuture(authorsList));
        setPageSize(kPageSize);
        return made;
    }();
    return *app;
}

int requestsOn(const QString& path) {
    QNetworkAccessManager manager;
    QNetworkRequest request(backend().address().baseUrl.resolved(QUrl(u"/_control/requests?path="_s + path)));
    const QJsonObject answer = QJsonDocument::fromJson(runTask(rawSend(manager, request, "GET", {}))).object();
    return int(answer.value(u"requests"_s).toArray().size());
}

// Requests sent per storm, of the last storm.
int g_stormRequests = -1;

void likeStorm(benchmark::State& state) {
    if (!backend().isRunning()) {
        state.SkipWithError("the backend process did not start");
        return;
    }
    StormApp& app = stormApp();
    ProviderContainer& container = *app.container;
    // Each storm on a post of the author's first page that no storm tapped yet.
    const PostsPage& authors = container.read(postsPageProvider(backend().address().friendId)).value();
    qint64 postId = 0;
    for (const Post& post : authors.posts.items()) {
        if (!app.stormed.contains(post.id)) {
            postId = post.id;
            break;
        }
    }
    app.stormed << postId;
    const Subscription page = container.listen(postProvider(postId), [](const auto&, const auto&) {});
    runTask(container.readFuture(postProvider(postId)));
    const QString likePath = u"/v1/posts/%1/like"_s.arg(postId);
    control(u"/_control/faults"_s, {{u"path"_s, likePath}, {u"delayMs"_s, kHoldMs}});
    const std::shared_ptr<PostSync> sync = container.read(postSyncProvider);
    const auto current = [&container, postId] { return *container.read(kHomeFeed).value().posts.find(postId); };
    // The first tap starts the request that the server holds.
    const SharedFuture<void> flight = share(sync->setLiked(current(), true));
    bool liked = true;
    for (auto _ : state) {
        liked = !liked;
        detach(sync->setLiked(current(), liked), u"like storm: tap failed"_s);
    }
    // After the loop: not timed.
    runTask([](SharedFuture<void> running) -> QCoro::Task<> { co_await running; }(flight), std::chrono::seconds(30));
    g_stormRequests = requestsOn(likePath);
    state.counters["requests"] = g_stormRequests;
    if (current().likedByMe != liked) {
        state.SkipWithError("the last tap is not what the feed shows");
    }
}

// The baseline: one post replaced in a plain vector, and one dataChanged signal.
class PlainPostModel final : public QAbstractListModel {
public:
    explicit PlainPostModel(std::vector<Post> posts) : m_posts(std::move(posts)) {
        for (std::size_t row = 0; row < m_posts.size(); ++row) {
            m_rows.insert(m_posts[row].id, int(row));
        }
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_posts.size()); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    const Post& post(qint64 id) const { return m_posts[std::size_t(m_rows.value(id))]; }
    void replace(Post post) {
        const int row = m_rows.value(post.id);
        m_posts[std::size_t(row)] = std::move(post);
        emit dataChanged(index(row), index(row));
    }

private:
    std::vector<Post> m_posts;
    QHash<qint64, int> m_rows;
};

void plainReplacement(benchmark::State& state) {
    if (!backend().isRunning()) {
        state.SkipWithError("the backend process did not start");
        return;
    }
    const PostList& feed = stormApp().container->read(kHomeFeed).value().posts;
    PlainPostModel model(feed.items());
    const qint64 postId = feed.at(kPosts / 2).id;
    const PostAuthor me{backend().address().readerId, u"Reader"_s, std::nullopt};
    bool liked = false;
    for (auto _ : state) {
        liked = !liked;
        model.replace(model.post(postId).withLike(liked, me));
    }
}

// Each paging run goes through all 500 pages; each storm is 1,000 taps.
BENCHMARK(pagedNotifier)
    ->Name("Paging/PostsPageNotifier")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(plainRequests)
    ->Name("Paging/PlainRequests")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(likeStorm)
    ->Name("LikeStorm/PostSync")
    ->MeasureProcessCPUTime()
    ->Iterations(kTaps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(plainReplacement)
    ->Name("LikeStorm/PlainVector")
    ->MeasureProcessCPUTime()
    ->Iterations(kTaps)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

double mean(const std::vector<double>& values) {
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// The ratios of the medians, and the requests of the last storm.
void printRatios(const bench::MedianReporter& reporter) {
    const auto notifier = reporter.find("Paging/PostsPageNotifier");
    const auto plain = reporter.find("Paging/PlainRequests");
    if (notifier && plain && plain->wall > 0 && plain->cpu > 0) {
        std::printf("\nPaging 10,000 posts, PostsPageNotifier / plain requests, wall time (median of 5): %.3f\n",
                    notifier->wall / plain->wall);
        std::printf("Paging 10,000 posts, PostsPageNotifier / plain requests, client CPU (median of 5): %.3f\n",
                    notifier->cpu / plain->cpu);
    }
    if (!g_firstPages.empty() && mean(g_firstPages) > 0) {
        std::printf("Paging, client CPU of the last %d pages / the first %d (mean over all runs; goal at most 1.5): %.3f\n",
                    kComparedPages, kComparedPages, mean(g_lastPages) / mean(g_firstPages));
    }
    const auto storm = reporter.find("LikeStorm/PostSync");
    const auto vector = reporter.find("LikeStorm/PlainVector");
    if (storm && vector && vector->cpu > 0) {
        std::printf("Like storm, requests sent for %d taps: %d\n", kTaps, g_stormRequests);
        std::printf("Like storm, CPU per tap, PostSync / plain vector with one model signal (median of 5): %.3f\n",
                    storm->cpu / vector->cpu);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (bench::servesBackend(argc, argv)) {
        return serveBackend(argc, argv);
    }
    QCoreApplication application(argc, argv);
    bench::MedianReporter reporter;
    // Repetitions interleaved: a busy machine slows both sides of each comparison alike.
    bench::runBenchmarks(reporter, argc, argv, {"--benchmark_enable_random_interleaving=true"});
    backend().stop();
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
