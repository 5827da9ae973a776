// buildActivityItems, which runs on every rebuild of the bells and the notifications
// panel, over 2,000 rooms and 50 missed calls, beside a plain loop that makes the same
// items: the peers' names as titles, the texts as previews, the calls' names and summary,
// merged newest first. A run is kCalls calls of each; the medians of the repetitions (in
// CPU time of the thread) are compared when the program ends, after everything else it
// prints: divide the milliseconds by kCalls for one build.
#include "core/l10n/app_localizations.h"
#include "features/notifications/activity_items.h"
#include "support/thread_run_times.h"

#include <QTimeZone>
#include <benchmark/benchmark.h>

using namespace ravolin;

namespace {

// Rooms in the list, missed calls in the history, and the signed-in user.
constexpr int kRooms = 2000;
constexpr int kMissedCalls = 50;
constexpr qint64 kMe = 1;
// Calls in one run, and repetitions (the medians are compared).
constexpr int kCalls = 50;
constexpr int kRepetitions = 15;
// Every how many rooms one is read up to its end, and one is muted.
constexpr int kEveryReadRoom = 3;
constexpr int kEveryMutedRoom = 10;

// The time the lists are built at.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// A busy user's room list, newest first: direct rooms with a text as their last
// message, a minute apart; a third read, a tenth muted for good.
QList<ChatRoom> makeRooms() {
    QList<ChatRoom> rooms;
    rooms.reserve(kRooms);
    for (int i = 0; i < kRooms; ++i) {
        ChatRoom room;
        room.id = i + 1;
        room.peer = ChatPeer{.id = i + 100, .displayName = QStringLiteral("Friend %1").arg(i)};
        room.lastSeq = 20;
        room.myLastReadSeq = i % kEveryReadRoom == 0 ? 20 : 20 - (i % 7) - 1;
        if (i % kEveryMutedRoom == 0) {
            room.mutedUntil = QStringLiteral("forever");
        }
        LastMessagePreview last;
        last.seq = 20;
        last.senderId = i + 100;
        last.text = QStringLiteral("Message number %1").arg(i);
        last.createdAt = Timestamp::fromDateTime(kNow.addSecs(-60LL * i));
        room.lastMessage = last;
        rooms.append(room);
    }
    return rooms;
}

// Missed calls spread over the same hours as the rooms' messages.
QList<DirectCallLogEntry> makeMissedCalls() {
    QList<DirectCallLogEntry> calls;
    for (int i = 0; i < kMissedCalls; ++i) {
        DirectCallLogEntry entry;
        entry.call.id = QStringLiteral("call-%1").arg(i);
        entry.call.roomId = i * 40 + 1;
        entry.call.endReason = CallEndReason::missed;
        entry.call.createdAt = kNow.addSecs(-60LL * 40 * i - 30);
        entry.peer = CallPeer{i + 100, QStringLiteral("Friend %1").arg(i * 40), std::nullopt, false};
        calls.append(entry);
    }
    return calls;
}

// The baseline: the same items from direct reads of the fields, merged by time.
QList<ActivityItem> plainItems(const QList<ChatRoom>& rooms, const QList<DirectCallLogEntry>& calls) {
    QList<ActivityItem> chats;
    for (const ChatRoom& room : rooms) {
        if (room.myLastReadSeq >= room.lastSeq || room.mutedUntil) {
            continue;
        }
        ActivityItem item;
        item.title = room.peer->displayName->trimmed();
        item.subtitle = *room.lastMessage->text;
        item.count = room.lastSeq - room.myLastReadSeq;
        item.id = room.id;
        item.time = room.lastMessage->createdAt;
        chats.append(std::move(item));
    }
    QList<ActivityItem> missed;
    for (const DirectCallLogEntry& entry : calls) {
        ActivityItem item;
        item.kind = AppNotificationKind::missedCall;
        item.title = *entry.peer.displayName;
        item.subtitle = QStringLiteral("Missed call");
        item.count = 1;
        item.id = entry.call.roomId;
        item.time = Timestamp::fromDateTime(*entry.call.createdAt);
        item.call = entry;
        missed.append(std::move(item));
    }
    QList<ActivityItem> merged;
    merged.reserve(chats.size() + missed.size());
    qsizetype next = 0;
    for (ActivityItem& chat : chats) {
        while (next < missed.size() && *missed[next].time > *chat.time) {
            merged.append(std::move(missed[next++]));
        }
        merged.append(std::move(chat));
    }
    while (next < missed.size()) {
        merged.append(std::move(missed[next++]));
    }
    return merged;
}

// The ratio is printed when the program ends, after everything else it prints.
bench::ThreadRunTimes g_runTimes({{"BM_BuildActivityItems", "BM_PlainLoop"}});

void BM_PlainLoop(benchmark::State& state) {
    const QList<ChatRoom> rooms = makeRooms();
    const QList<DirectCallLogEntry> calls = makeMissedCalls();
    qsizetype made = 0;
    g_runTimes.time(state, "BM_PlainLoop", [&] {
        for (int call = 0; call < kCalls; ++call) {
            made = plainItems(rooms, calls).size();
            benchmark::DoNotOptimize(made);
        }
    });
    state.counters["items"] = double(made);
}
BENCHMARK(BM_PlainLoop)->Iterations(3)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

void BM_BuildActivityItems(benchmark::State& state) {
    const QList<ChatRoom> rooms = makeRooms();
    ActivityInputs inputs;
    inputs.missedCalls = makeMissedCalls();
    const AppLocalizationsEn texts;
    const Timestamp now = Timestamp::fromDateTime(kNow);
    QList<ActivityItem> made;
    g_runTimes.time(state, "BM_BuildActivityItems", [&] {
        for (int call = 0; call < kCalls; ++call) {
            made = buildActivityItems(inputs, texts, ActivityChats{rooms, kMe}, now);
            benchmark::DoNotOptimize(made);
        }
    });
    if (made != plainItems(rooms, inputs.missedCalls)) {
        state.SkipWithError("buildActivityItems and the plain loop disagree");
    }
    state.counters["items"] = double(made.size());
}
BENCHMARK(BM_BuildActivityItems)->Iterations(3)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
