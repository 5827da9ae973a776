// missedCallIds, which runs on every change of the chat repository, over 2,000 rooms
// beside a plain loop that reads the same last messages and counts the missed calls. A
// run is kCalls calls of each; the medians of the repetitions (in CPU time of the thread)
// are compared when the program ends, after everything else it prints: divide the
// milliseconds by kCalls for one pass over the rooms.
#include "features/calls/missed_calls.h"
#include "support/thread_run_times.h"

#include <benchmark/benchmark.h>

using namespace ravolin;

namespace {

// Rooms in the list, and the signed-in user.
constexpr int kRooms = 2000;
constexpr qint64 kMe = 1;
// Calls in one run, and repetitions (the medians are compared).
constexpr int kCalls = 200;
constexpr int kRepetitions = 15;

// A room list as a busy user's looks: most last messages are texts, some are calls of
// every kind, mine and others', one-to-one and group.
QList<ChatRoom> makeRooms() {
    static const QString kReasons[] = {QStringLiteral("MISSED"), QStringLiteral("HANGUP"), QStringLiteral("CANCELLED"),
                                       QStringLiteral("DECLINED"), QStringLiteral("BUSY")};
    QList<ChatRoom> rooms;
    rooms.reserve(kRooms);
    for (int i = 0; i < kRooms; ++i) {
        ChatRoom room;
        room.id = i + 1;
        LastMessagePreview last;
        if (i % 4 == 0) {
            last.kind = MessageKind::system;
            SystemEvent event;
            event.type = QStringLiteral("call");
            event.actor = i % 3 == 0 ? kMe : i + 100;
            event.call = CallEventSummary{QStringLiteral("call-%1").arg(i), QStringLiteral("VOICE"), kReasons[i % 5], 0, i % 7 == 0, 1};
            last.system = event;
        } else {
            last.text = QStringLiteral("Message number %1").arg(i);
        }
        room.lastMessage = last;
        rooms.append(room);
    }
    return rooms;
}

// The baseline: the same last messages read in a loop that only counts.
int countMissed(const QList<ChatRoom>& rooms, qint64 me) {
    int count = 0;
    for (const ChatRoom& room : rooms) {
        const auto& last = room.lastMessage;
        if (!last || !last->system || !last->system->call || last->system->call->group || last->system->actor == me) {
            continue;
        }
        const QString& reason = last->system->call->endReason;
        count += reason == QLatin1StringView("MISSED") || reason == QLatin1StringView("CANCELLED") ||
                 reason == QLatin1StringView("BUSY");
    }
    return count;
}

// The ratio is printed when the program ends, after everything else it prints.
bench::ThreadRunTimes g_runTimes({{"BM_MissedCallIds", "BM_PlainLoop"}});

void BM_PlainLoop(benchmark::State& state) {
    const QList<ChatRoom> rooms = makeRooms();
    int found = 0;
    g_runTimes.time(state, "BM_PlainLoop", [&] {
        for (int call = 0; call < kCalls; ++call) {
            found = countMissed(rooms, kMe);
            benchmark::DoNotOptimize(found);
        }
    });
    state.counters["missed"] = found;
}
BENCHMARK(BM_PlainLoop)->Iterations(5)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

void BM_MissedCallIds(benchmark::State& state) {
    const QList<ChatRoom> rooms = makeRooms();
    qsizetype found = 0;
    g_runTimes.time(state, "BM_MissedCallIds", [&] {
        for (int call = 0; call < kCalls; ++call) {
            found = missedCallIds(rooms, kMe).size();
            benchmark::DoNotOptimize(found);
        }
    });
    if (found != countMissed(rooms, kMe)) {
        state.SkipWithError("missedCallIds and the plain loop disagree");
    }
    state.counters["missed"] = double(found);
}
BENCHMARK(BM_MissedCallIds)->Iterations(5)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
