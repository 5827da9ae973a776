// The app's resident memory with a heavy account, beside a bare window in the same
// process and run. The backend runs in a process of its own, seeded with the heavy demo
// account (1,000 rooms with photos, 200 friends, a room of 100,000 messages with photos,
// voice messages and files), so that its memory is not counted. The app is the real one
// (the desktop start's override list, real HTTP and socket, real time), offscreen, signed
// in with a password. Steps, each measured once the app has settled:
//   bare      a bare window of the app's size, shown and painted, before the app starts;
//   chats     signed in, the chats tab showing every room, every room caught up;
//   room      the 100,000-message room open;
//   scrolled  that room scrolled back through 5,000 messages;
//   closed    the room closed, back on the chats tab.
// Each step gives RSS and PSS (from /proc/self), as the process holds them and again once
// the C library has handed its free pages back (malloc_trim: what is still in use, not
// what the allocator keeps), that RSS split into anonymous and file-backed (mapped files,
// shared memory) pages, and the heap in use (the main arena's, which under the start's
// arena limit serves every thread). Goals: every step at most 100 MB above the bare
// window, and closed within 10 MB of chats. The last lines print each step's figures
// above the bare window, for scripts to read.
#include "app/app_root.h"
#include "app/provider_overrides.h"
#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "app/start_up.h"
#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_client.h"
#include "core/net/http_transport.h"
#include "core/settings/key_value_store.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_style.h"
#include "core/util/allocator_memory.h"
#include "features/auth/data/identity_endpoints.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/token_store.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_list_view.h"
#include "features/chat/ui/chat_room_screen.h"
#include "features/chat/ui/chats_tab_screen.h"
#include "features/chat/ui/message_list_view.h"
#include "platform/plugin_registry.h"
#include "chat/heavy_demo.h"
#include "quit_on_signals.h"
#include "support/backend_process.h"
#include "support/chat_bench_support.h"
#include "test_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <optional>

using namespace ravolin;
using namespace ravolin::bench;
using namespace Qt::StringLiterals;

namespace {

// The app's window, as the bare window's.
constexpr QSize kWindowSize(1280, 800);
// How far back the room is scrolled, in messages.
constexpr int kScrolledBack = 5'000;
// One wheel notch.
constexpr qreal kNotch = 60;
// How long the heavy backend may take to seed and print its lines.
constexpr std::chrono::seconds kBackendStart{180};
// How long a step may take to show what it waits for (a sign-in with 1,000 rooms to sync).
constexpr qint64 kStepTimeoutMs = 120'000;
// How long a step is left to settle once it shows: pictures come in, caches fill.
constexpr qint64 kSettleMs = 3'000;
constexpr double kMiB = 1024.0 * 1024.0;
// The backend's lines: base URL, identity base, secure-token base, e-mail, password, big room.
constexpr int kBackendLines = 6;

// The heavy backend, until this process is ended.
int serveBackend(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testbackend::quitOnTerminationSignals();
    testbackend::TestBackend server;
    server.start();
    const testbackend::SeededUser demo =
        server.addSignInUser(testbackend::NewUser{u"heavy@ravolin.test"_s, {}, u"Heavy"_s});
    server.seedDemoChats(demo.id);
    const qint64 bigRoom = server.seedHeavyDemo(demo.id);
    std::printf("%s\n%s\n%s\n%s\n%s\n%lld\n", qPrintable(server.baseUrl().toString()),
                qPrintable(server.identityBaseUrl().toString()), qPrintable(server.secureTokenBaseUrl().toString()),
                qPrintable(demo.email), qPrintable(demo.password), static_cast<long long>(bigRoom));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// A "Key: <n> kB" line of a /proc/self file, in bytes.
double procField(const char* file, const QByteArray& key) {
    QFile status(QString::fromLatin1(file));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() * 1024;
        }
    }
    return 0;
}

struct Figures {
    double rss = 0;
    double pss = 0;
    double rssTrimmed = 0;
    double pssTrimmed = 0;
    double heap = 0;
    // Of the trimmed RSS: anonymous memory, and mapped files and shared memory.
    double anon = 0;
    double file = 0;
};

Figures measure() {
    Figures figures;
    figures.rss = procField("/proc/self/status", "VmRSS");
    figures.pss = procField("/proc/self/smaps_rollup", "Pss");
    malloc_trim(0);
    figures.rssTrimmed = procField("/proc/self/status", "VmRSS");
    figures.pssTrimmed = procField("/proc/self/smaps_rollup", "Pss");
    figures.heap = double(mallinfo2().uordblks);
    figures.anon = procField("/proc/self/status", "RssAnon");
    figures.file = procField("/proc/self/status", "RssFile") + procField("/proc/self/status", "RssShmem");
    return figures;
}

void settle() {
    drainMicrotasks();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    drainMicrotasks();
}

// A line on the standard error for each step reached, so that a stalled run shows where.
void progress(const QString& line) {
    std::fprintf(stderr, "memory_bench: %s (rss %.1f MB)\n", qPrintable(line), procField("/proc/self/status", "VmRSS") / kMiB);
}

// Runs the event loop until done holds; false when it did not within the step's time.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kStepTimeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
    }
    return true;
}

// Runs the event loop for a while: what the step started comes in.
void runFor(qint64 ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
    }
}

Figures bareWindow() {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(u"Bare"_s);
    window->resize(kWindowSize);
    window->show();
    window->repaint();
    runFor(200);
    const Figures figures = measure();
    window.reset();
    settle();
    return figures;
}

template <typename T>
T* shown(QWidget& root) {
    for (T* widget : root.findChildren<T*>()) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// The signed-in app over the heavy backend's account, in a window of its own.
class HeavyApp {
public:
    explicit HeavyApp(const QList<QByteArray>& backend) {
        const QUrl baseUrl(QString::fromUtf8(backend[0]));
        auto store = std::make_shared<KeyValueStore>(m_profile.filePath(u"preferences.json"_s));
        std::vector<Override> overrides = startupOverrides(store, PluginRegistry{});
        overrides.push_back(secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(m_secrets)));
        overrides.push_back(apiClientProvider.overrideWith([baseUrl](Ref& ref) {
            auto timers = std::make_shared<QtTimerFactory>();
            auto client = std::make_shared<ApiClient>(
                std::make_unique<HttpTransport>(baseUrl, HttpTimeouts{}, timers, std::make_shared<SystemClock>()),
                ref.read(tokenStoreProvider), timers);
            ref.onDispose([client] { client->close(); });
            return client;
        }));
        overrides.push_back(identityEndpointsProvider.overrideWithValue(IdentityEndpoints{
            QUrl(QString::fromUtf8(backend[1])), QUrl(QString::fromUtf8(backend[2])), u"local-emulator-key"_s}));
        m_scope = std::make_unique<ProviderScope>(overrides);
        auto* root = new AppRoot(m_scope->container(), m_scope.get());
        m_scope->setChild(root);
        m_scope->resize(kWindowSize);
        m_scope->show();
    }

    ~HeavyApp() {
        m_scope.reset();
        settle();
    }

    AppRouter& router() { return *m_scope->container().read(routerProvider); }
    QWidget& window() { return *m_scope; }

    QString signIn(const QString& email, const QString& password) {
        if (!runUntil([&] { return router().location() == u"/sign-in"_s; })) {
            return u"the sign-in page did not show (at %1)"_s.arg(router().location());
        }
        progress(u"signing in"_s);
        detach(m_scope->container().read(sessionControllerProvider.notifier()).signInWithPassword(email, password),
               u"bench: sign-in failed"_s);
        if (!runUntil([&] { return router().location() == u"/home/chats"_s; })) {
            return u"the chats tab did not show after signing in (at %1)"_s.arg(router().location());
        }
        return {};
    }

    // Waits for the chat socket and then for the catch-up of every room it starts (the
    // repository's queue runs it before a step queued after it).
    QString waitForSync() {
        const std::shared_ptr<ChatRepository> repository = m_scope->container().read(chatRepositoryProvider);
        if (!repository || !runUntil([&] { return repository->connectionState() == ChatConnectionState::online; })) {
            return u"the chat socket did not come online"_s;
        }
        try {
            runTask(repository->enqueue<void>([]() -> QCoro::Task<> { co_return; }), std::chrono::milliseconds(kStepTimeoutMs));
        } catch (...) {
            return u"the catch-up did not end"_s;
        }
        return {};
    }

private:
    QTemporaryDir m_profile;
    std::shared_ptr<MemorySecrets> m_secrets = std::make_shared<MemorySecrets>();
    std::unique_ptr<ProviderScope> m_scope;
};

struct Steps {
    Figures bare;
    Figures chats;
    Figures room;
    Figures scrolled;
    Figures closed;
    bool done = false;
};

Steps& steps() {
    static Steps measured;
    return measured;
}

void BM_HeavyAccountMemory(benchmark::State& state) {
    BackendProcess backend(kBackendLines, kBackendStart);
    if (backend.lines().size() != kBackendLines) {
        state.SkipWithError("the heavy backend did not start");
        return;
    }
    const QString bigRoom = QString::fromUtf8(backend.lines()[5]);
    for (auto _ : state) {
        Steps measured;
        measured.bare = bareWindow();
        HeavyApp app(backend.lines());
        progress(u"app started"_s);
        const QString failure = app.signIn(QString::fromUtf8(backend.lines()[3]), QString::fromUtf8(backend.lines()[4]));
        if (!failure.isEmpty()) {
            state.SkipWithError(qPrintable(failure));
            return;
        }
        ChatsTabScreen* chats = nullptr;
        if (!runUntil([&] {
                chats = shown<ChatsTabScreen>(app.window());
                return chats && chats->model()->rowCount() >= testbackend::HeavyDemo::kRooms;
            })) {
            state.SkipWithError(qPrintable(u"the chats tab did not list every room (%1 rows)"_s.arg(chats ? chats->model()->rowCount() : -1)));
            return;
        }
        progress(u"chats tab with every room"_s);
        if (const QString unsynced = app.waitForSync(); !unsynced.isEmpty()) {
            state.SkipWithError(qPrintable(unsynced));
            return;
        }
        progress(u"chats tab with every room, caught up"_s);
        runFor(kSettleMs);
        measured.chats = measure();

        app.router().go(u"/home/chats/room?id="_s + bigRoom);
        ChatRoomScreen* room = nullptr;
        if (!runUntil([&] {
                room = shown<ChatRoomScreen>(app.window());
                return room && room->messageModel()->rowCount() >= ChatRoomScreen::kPageSize;
            })) {
            state.SkipWithError("the big room did not show its first page");
            return;
        }
        progress(u"room open"_s);
        runFor(kSettleMs);
        measured.room = measure();

        MessageListView& list = *room->messageList();
        const int target = room->messageModel()->rowCount() + kScrolledBack;
        if (!runUntil([&] {
                list.scrollBy(kNotch);
                list.viewport()->repaint();
                return room->messageModel()->rowCount() >= target && !room->isLoadingOlder();
            })) {
            state.SkipWithError("the room did not scroll back far enough");
            return;
        }
        progress(u"scrolled back"_s);
        runFor(kSettleMs);
        measured.scrolled = measure();

        app.router().go(u"/home/chats"_s);
        if (!runUntil([&] { return app.window().findChildren<ChatRoomScreen*>().isEmpty(); })) {
            state.SkipWithError("the room screen was not closed");
            return;
        }
        progress(u"room closed"_s);
        runFor(kSettleMs);
        measured.closed = measure();
        measured.done = true;
        steps() = measured;
    }
    const Steps& s = steps();
    const auto above = [&](const Figures& step) { return (step.rssTrimmed - s.bare.rssTrimmed) / kMiB; };
    state.counters["bare_rss_mb"] = s.bare.rss / kMiB;
    state.counters["chats_over_bare_mb"] = above(s.chats);
    state.counters["room_over_bare_mb"] = above(s.room);
    state.counters["scrolled_over_bare_mb"] = above(s.scrolled);
    state.counters["closed_over_bare_mb"] = above(s.closed);
    state.counters["closed_over_chats_mb"] = (s.closed.rssTrimmed - s.chats.rssTrimmed) / kMiB;
}
BENCHMARK(BM_HeavyAccountMemory)->Unit(benchmark::kSecond)->Iterations(1);

void printSteps() {
    const Steps& s = steps();
    if (!s.done) {
        return;
    }
    const std::pair<const char*, const Figures*> rows[] = {
        {"bare", &s.bare}, {"chats", &s.chats}, {"room", &s.room}, {"scrolled", &s.scrolled}, {"closed", &s.closed}};
    std::printf("%-9s %8s %8s %11s %11s %9s %9s %8s\n", "step", "rss_mb", "pss_mb", "rss_trim_mb", "pss_trim_mb",
                "anon_mb", "file_mb", "heap_mb");
    for (const auto& [name, f] : rows) {
        std::printf("%-9s %8.1f %8.1f %11.1f %11.1f %9.1f %9.1f %8.1f\n", name, f->rss / kMiB, f->pss / kMiB,
                    f->rssTrimmed / kMiB, f->pssTrimmed / kMiB, f->anon / kMiB, f->file / kMiB, f->heap / kMiB);
    }
    for (const auto& [name, f] : rows) {
        if (f != &s.bare) {
            std::printf("%s: rss above the bare window: %.1f MB (untrimmed %.1f MB, goal 100)\n", name,
                        (f->rssTrimmed - s.bare.rssTrimmed) / kMiB, (f->rss - s.bare.rss) / kMiB);
        }
    }
    std::printf("closed: rss above chats: %.1f MB (untrimmed %.1f MB, goal 10)\n", (s.closed.rssTrimmed - s.chats.rssTrimmed) / kMiB,
                (s.closed.rss - s.chats.rss) / kMiB);
}

} // namespace

int main(int argc, char** argv) {
    if (servesBackend(argc, argv)) {
        return serveBackend(argc, argv);
    }
    // The app's folders (settings, chat databases, received files, caches) live only as
    // long as this run.
    QTemporaryDir home;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        qputenv(variable, (home.path() + u'/' + QString::fromLatin1(variable)).toUtf8());
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Ravolin"_s);
    QApplication::setOrganizationName(u"Ravolin"_s);
    // What the desktop start does before it builds the app.
    limitAllocatorArenas();
    registerFailureTexts();
    installAppFonts();
    installAppStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSteps();
    return 0;
}
