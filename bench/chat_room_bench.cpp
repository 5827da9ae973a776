// The chat room over a store of 100,000 messages, offscreen:
//  - the time from making the room screen to its first painted frame of messages, beside
//    the store's own read of the first page of 50 (first_frame_vs_page_read);
//  - the frame times while the room is scrolled back through 5,000 messages by wheel
//    notches, older pages coming in from the store as the list nears the oldest end:
//    median, 99th percentile and worst frame (goal: every frame under 16 ms), and how
//    many frames were over; in wall time, and in the UI thread's own CPU time, which
//    other processes of a busy machine do not stretch;
//  - the heap that one more loaded message costs (heap_per_message_bytes), and the
//    layouts kept while scrolling (cached_layouts, bounded by the rows in sight).
// Each figure is the median over the iterations.

#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "core/ui/navigation.h"
#include "app/start_up.h"
#include "features/calls/call_providers.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_room_screen.h"
#include "features/media/media_cache_manager.h"
#include "support/chat_bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vector>

using namespace ravolin;
using namespace ravolin::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kRoom = 5;
constexpr qint64 kMe = 1;
constexpr int kMessages = 100'000;
// How far back the scroll goes, in messages.
constexpr int kScrolledBack = 5'000;
// One wheel notch.
constexpr qreal kNotch = 60;

qint64 heapInUse() {
    return qint64(mallinfo2().uordblks);
}

Timestamp minute(qint64 n) {
    return Timestamp::fromMicros(Timestamp::parse(u"2026-01-01T00:00:00Z")->micros() + n * 60'000'000);
}

// The messages of a busy room: three people, some long texts, replies and mentions.
QList<ChatMessage> history(int first, int count) {
    QList<ChatMessage> messages;
    messages.reserve(count);
    for (int i = first; i < first + count; ++i) {
        ChatMessage m;
        m.id = u"msg-%1"_s.arg(i);
        m.roomId = kRoom;
        m.seq = i;
        m.senderId = 1 + i % 3;
        m.clientId = u"c1d2e3f4-0000-4000-8000-%1"_s.arg(i, 12, 10, QChar(u'0'));
        m.text = i % 9 == 0 ? u"A longer message, number %1, that takes two or three lines in the bubble because it goes on "
                              u"about the plan for the weekend and who brings what."_s.arg(i)
                            : u"Message number %1"_s.arg(i);
        m.createdAt = minute(i);
        if (i % 10 == 5) {
            m.replyTo = ReplyPreview{.id = u"msg-%1"_s.arg(i - 1), .senderId = 3, .text = u"the quoted words"_s};
        }
        if (i % 20 == 7) {
            m.mentions = {1, 3};
        }
        messages << m;
    }
    return messages;
}

// The store with its 100,000 messages, made once for every run.
struct RoomStore {
    StoreIn in;

    RoomStore() {
        ChatRoom room;
        room.id = kRoom;
        room.kind = ChatKind::group;
        room.name = u"Trail crew"_s;
        room.myRole = MemberRole::member;
        for (qint64 id = 1; id <= 3; ++id) {
            room.members << RoomMember{id, u"Member %1"_s.arg(id), std::nullopt, MemberRole::member, false, false};
        }
        room.updatedAt = minute(0);
        runTask(in.store->upsertRoom(room));
        for (int first = 1; first <= kMessages; first += 10'000) {
            runTask(in.store->storeServerMessages(kRoom, history(first, 10'000)));
        }
    }
};

// Closed before the application ends.
std::unique_ptr<RoomStore> g_roomStore;

RoomStore& roomStore() {
    if (!g_roomStore) {
        g_roomStore = std::make_unique<RoomStore>();
    }
    return *g_roomStore;
}

// A repository over the store that never connects, and the window of the room screen.
struct RoomWindow {
    std::shared_ptr<ChatRepository> repository;
    std::unique_ptr<ProviderScope> scope;
    QWidget* root = nullptr;
    QTemporaryDir media;

    RoomWindow() {
        ChatRepository::Setup setup;
        setup.userId = kMe;
        Completer<std::shared_ptr<ChatStore>> opened;
        opened.complete(roomStore().in.store);
        setup.store = opened.future();
        setup.clock = std::make_shared<SystemClock>();
        setup.timers = std::make_shared<QtTimerFactory>();
        repository = std::make_shared<ChatRepository>(std::move(setup));
        const std::shared_ptr<ChatRepository> shared = repository;
        scope = std::make_unique<ProviderScope>(std::vector<Override>{
            chatRepositoryProvider.overrideWithValue(shared),
            navigationProvider.overrideWithValue(Navigation{[](const QString&) {}, [](const QString&) {}}),
            mediaCacheManagerProvider.overrideWithValue(std::make_shared<MediaCacheManager>(media.path())),
            // No call runs here.
            callControllerProvider.overrideWithValue(std::shared_ptr<CallController>()),
        });
        root = new QWidget;
        new ThemeScope(root, AppTheme::light());
        new LocalizationsScope(root, std::make_shared<AppLocalizationsEn>());
        new QVBoxLayout(root);
        root->layout()->setContentsMargins(0, 0, 0, 0);
        scope->setChild(root);
        scope->resize(900, 760);
        scope->show();
        QCoreApplication::processEvents();
    }

    ~RoomWindow() {
        scope.reset();
        runTask(repository->enqueue<void>([]() -> QCoro::Task<> { co_return; }));
    }
};

void BM_OpenRoom(benchmark::State& state) {
    roomStore();
    PairedTimes times;
    for (auto _ : state) {
        RoomWindow window;
        const auto readStart = SteadyClock::now();
        benchmark::DoNotOptimize(runTask(roomStore().in.store->loadMessages(kRoom, ChatRoomScreen::kPageSize)));
        const double read = secondsSince(readStart);

        const auto start = SteadyClock::now();
        auto* screen = new ChatRoomScreen(QString::number(kRoom), window.root);
        window.root->layout()->addWidget(screen);
        spinUntil([&] { return screen->messageModel()->rowCount() == ChatRoomScreen::kPageSize; });
        screen->messageList()->viewport()->repaint();
        times.add(secondsSince(start), read);
    }
    times.report(state, "first_frame", "page_read");
}
BENCHMARK(BM_OpenRoom)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ScrollBack(benchmark::State& state) {
    roomStore();
    std::vector<double> medians;
    std::vector<double> p99s;
    std::vector<double> worsts;
    std::vector<double> overs;
    std::vector<double> cpuMedians;
    std::vector<double> cpuP99s;
    std::vector<double> cpuWorsts;
    std::vector<double> cpuOvers;
    std::vector<double> perMessage;
    std::vector<double> layouts;
    for (auto _ : state) {
        RoomWindow window;
        auto* screen = new ChatRoomScreen(QString::number(kRoom), window.root);
        window.root->layout()->addWidget(screen);
        spinUntil([&] { return screen->messageModel()->rowCount() == ChatRoomScreen::kPageSize; });
        MessageListView& list = *screen->messageList();
        list.viewport()->repaint();
        const qint64 heapAtOpen = heapInUse();
        const int loadedAtOpen = screen->messageModel()->rowCount();

        std::vector<double> frames;
        std::vector<double> cpuFrames;
        int maxLayouts = 0;
        QElapsedTimer frame;
        const int target = ChatRoomScreen::kPageSize + kScrolledBack;
        while (screen->messageModel()->rowCount() < target || list.scrollOffset() < list.maxScrollExtent() - 1) {
            // One frame: the notch, whatever the event loop has for the view (a page
            // that came in), and the paint.
            frame.start();
            const double cpuStart = threadCpuSeconds();
            list.scrollBy(kNotch);
            QCoreApplication::processEvents();
            list.viewport()->repaint();
            frames.push_back(frame.nsecsElapsed() / 1e6);
            cpuFrames.push_back((threadCpuSeconds() - cpuStart) * 1000);
            maxLayouts = std::max(maxLayouts, list.cachedLayoutCount());
            if (screen->messageModel()->rowCount() >= target + ChatRoomScreen::kPageSize) {
                break;
            }
        }
        spinUntil([&] { return !screen->isLoadingOlder(); });
        const qint64 heapAtEnd = heapInUse();
        const int loadedAtEnd = screen->messageModel()->rowCount();
        const auto over = [](const std::vector<double>& times) {
            return double(std::count_if(times.begin(), times.end(), [](double ms) { return ms >= 16.0; }));
        };
        medians.push_back(median(frames));
        p99s.push_back(percentile(frames, 0.99));
        worsts.push_back(*std::max_element(frames.begin(), frames.end()));
        overs.push_back(over(frames));
        cpuMedians.push_back(median(cpuFrames));
        cpuP99s.push_back(percentile(cpuFrames, 0.99));
        cpuWorsts.push_back(*std::max_element(cpuFrames.begin(), cpuFrames.end()));
        cpuOvers.push_back(over(cpuFrames));
        perMessage.push_back(double(heapAtEnd - heapAtOpen) / double(loadedAtEnd - loadedAtOpen));
        layouts.push_back(maxLayouts);
        state.counters["frames"] = double(frames.size());
    }
    state.counters["frame_median_ms"] = median(medians);
    state.counters["frame_p99_ms"] = median(p99s);
    state.counters["frame_worst_ms"] = median(worsts);
    state.counters["frames_over_16ms"] = median(overs);
    state.counters["cpu_frame_median_ms"] = median(cpuMedians);
    state.counters["cpu_frame_p99_ms"] = median(cpuP99s);
    state.counters["cpu_frame_worst_ms"] = median(cpuWorsts);
    state.counters["cpu_frames_over_16ms"] = median(cpuOvers);
    state.counters["heap_per_message_bytes"] = median(perMessage);
    state.counters["cached_layouts"] = median(layouts);
}
BENCHMARK(BM_ScrollBack)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    installAppFonts();
    installAppStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_roomStore.reset();
    return 0;
}
