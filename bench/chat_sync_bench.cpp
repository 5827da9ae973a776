// Catch-up figures: the client has stored every room with its first message; it resumes,
// connects over the chat socket, reads the room list and catches up the missing messages
// over REST, in pages of 200, into its store. Timed from resume to the room list that
// follows the sync, beside the chat store alone storing the same pages (as
// bench/chat_store_bench.cpp's catch-up does). The backend runs in a process of its own
// (this program started again as its backend, seeded by its options), so that its work
// (its database, its JSON pages, its side of the socket) is not counted as the client's.
// Two accounts:
//  - 20 rooms of 500 messages each: 9,980 missing messages, three pages a room;
//  - 1,000 rooms after a day offline, 11 messages each: 10,000 missing messages, one
//    page a room, where the per-room costs (hops, requests, commits) weigh most.
// Reported as the medians of the iterations' ratios: of the client process's CPU time,
// every thread included (sync_cpu_vs_store_cpu: the app's work beside the store's, which a
// busy machine's scheduling of the two processes does not move), and of the wall time
// (sync_vs_store, which also holds the waits on the backend's answers). Build in Release.

#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "quit_on_signals.h"
#include "support/backend_process.h"
#include "support/chat_bench_support.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace ravolin;
using namespace ravolin::bench;
using namespace Qt::StringLiterals;

namespace {

// Peers of the account: the 20-room account's rooms are direct rooms with each, the
// 1,000-room account's are groups of the account and one of them.
constexpr int kPeers = 20;

// How long the backend process may take to seed an account and print its lines.
constexpr std::chrono::seconds kBackendStart{180};
// The backend's lines: base URL, access token, refresh token, the account's id, its rooms
// (ids separated by commas).
constexpr int kBackendLines = 5;

struct Account {
    int rooms = 0;
    int messagesPerRoom = 0;

    QStringList options() const { return {QString::number(rooms), QString::number(messagesPerRoom)}; }
};

// The backend process: the account (its rooms and messages after the options), until this
// process is ended.
int serveBackend(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testbackend::quitOnTerminationSignals();
    if (argc < 4) {
        return 1;
    }
    const Account account{QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt()};
    testbackend::TestBackend backend;
    backend.start();
    const auto me = backend.addUser(testbackend::NewUser{u"me@bench.test"_s, {}, u"Me"_s});
    QList<qint64> peers;
    for (int p = 0; p < kPeers; ++p) {
        peers << backend.addUser(testbackend::NewUser{u"peer%1@bench.test"_s.arg(p), {}, u"Peer %1"_s.arg(p)}).id;
    }
    QStringList roomIds;
    for (int r = 0; r < account.rooms; ++r) {
        const qint64 peer = peers[r % kPeers];
        const qint64 roomId = account.rooms <= kPeers ? backend.chatRooms().directRoom(me.id, peer)
                                                      : backend.chatRooms().createGroup(u"Group %1"_s.arg(r), me.id, {peer});
        for (int i = 1; i <= account.messagesPerRoom; ++i) {
            backend.chatRooms().addMessage(roomId, i % 2 ? peer : me.id,
                                           u"A message of an ordinary length, number %1, with some words in it."_s.arg(i),
                                           u"0b8e4f7a-%1-4c1d-9a5e-%2"_s.arg(roomId, 4, 10, QChar(u'0')).arg(i, 12, 10, QChar(u'0')));
        }
        roomIds << QString::number(roomId);
    }
    const testbackend::IssuedTokens session = backend.issueSession(me.id);
    std::printf("%s\n%s\n%s\n%lld\n%s\n", qPrintable(backend.baseUrl().toString()), qPrintable(session.accessToken),
                qPrintable(session.refreshToken), static_cast<long long>(me.id), qPrintable(roomIds.join(u',')));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// What the client reads of the account before the figures: its rooms as the client had them
// stored (their last message the first), the first message of each, and the rest in the
// pages the catch-up reads.
struct RoomMessages {
    QList<qint64> roomIds;
    QList<ChatRoom> roomsBefore;
    QHash<qint64, ChatMessage> first;
    QHash<qint64, QList<QList<ChatMessage>>> pages;
};

// The room as the client stored it when the first message was its last: the first message,
// stored after it, brings its last message and starts its run of known messages.
ChatRoom roomBeforeOffline(ChatRoom room) {
    room.lastSeq = 1;
    room.myLastReadSeq = 0;
    room.peerLastReadSeq = 0;
    room.lastMessage.reset();
    return room;
}

QCoro::Task<RoomMessages> readRoomMessages(ChatsApi& api, QList<qint64> roomIds, int messagesPerRoom) {
    RoomMessages read{.roomIds = roomIds};
    for (const ChatRoom& room : co_await api.fetchRooms()) {
        read.roomsBefore << roomBeforeOffline(room);
    }
    for (const qint64 roomId : roomIds) {
        const QList<ChatMessage> first = co_await api.fetchMessages(roomId, {{u"afterSeq"_s, 0}, {u"limit"_s, 1}});
        read.first.insert(roomId, first.value(0));
        for (qint64 after = 1; after < messagesPerRoom; after += ChatsApi::kCatchUpPage) {
            read.pages[roomId] << co_await api.fetchMessages(roomId, {{u"afterSeq"_s, after}, {u"limit"_s, ChatsApi::kCatchUpPage}});
        }
    }
    co_return read;
}

// Every room with its first message, stored as the client had them before the catch-up: a
// room's run of known messages ends at its first message, so the catch-up pages on from
// there, as the store alone does. (Without the rooms stored, the sync would take every
// room for one seen for the first time and fetch only its newest page.)
void storeFirstMessages(ChatStore& store, const RoomMessages& rooms) {
    runTask(store.upsertRooms(rooms.roomsBefore));
    for (const qint64 roomId : rooms.roomIds) {
        runTask(store.storeServerMessages(roomId, {rooms.first.value(roomId)}));
    }
}

// Whether the room list holds every room of the account at its last message.
bool caughtUp(const QList<ChatRoom>& rooms, const Account& account) {
    return rooms.size() == account.rooms && std::ranges::all_of(rooms, [&](const ChatRoom& room) {
               return room.lastMessage && room.lastMessage->seq == account.messagesPerRoom;
           });
}

void catchUpBesideStore(benchmark::State& state, const Account& account) {
    BackendProcess backend(kBackendLines, kBackendStart, account.options());
    if (backend.lines().size() != kBackendLines) {
        state.SkipWithError("the backend process did not start");
        return;
    }
    const QList<QByteArray>& lines = backend.lines();
    const QUrl baseUrl(QString::fromUtf8(lines[0]));
    const qint64 me = lines[3].toLongLong();
    QList<qint64> roomIds;
    for (const QByteArray& id : lines[4].split(',')) {
        roomIds << id.toLongLong();
    }
    auto timers = std::make_shared<QtTimerFactory>();
    const std::shared_ptr<ApiClient> client = signedInClient(
        baseUrl, testbackend::IssuedTokens{QString::fromUtf8(lines[1]), QString::fromUtf8(lines[2]), me}, timers);
    ChatsApi api(client, std::make_shared<SystemClock>());
    const RoomMessages rooms = runTask(readRoomMessages(api, roomIds, account.messagesPerRoom), std::chrono::minutes(5));

    PairedTimes times;
    PairedTimes cpuTimes;
    for (auto _ : state) {
        StoreIn syncSide;
        storeFirstMessages(*syncSide.store, rooms);
        auto repository = chatRepository(baseUrl, client, me, syncSide.store, timers);
        auto start = SteadyClock::now();
        double cpuStart = processCpuSeconds();
        repository->resume();
        // The room list read at the end of the sync shows every room's last message (the
        // one read at the resume shows each room's first).
        sleepUntil([&] { return caughtUp(repository->rooms(), account); });
        const double syncTime = secondsSince(start);
        const double syncCpu = processCpuSeconds() - cpuStart;
        // One job, queued behind every store step the sync had queued by now: a page not
        // yet stored when the timing stopped shows here.
        const QHash<qint64, qint64> runs = runTask(syncSide.store->contiguousSeqs(roomIds));
        for (const qint64 roomId : roomIds) {
            if (runs.value(roomId) != account.messagesPerRoom) {
                state.SkipWithError("the catch-up did not store every room's messages");
                return;
            }
        }
        // Closes the store too.
        runTask(repository->dispose().wait());

        StoreIn storeSide;
        storeFirstMessages(*storeSide.store, rooms);
        start = SteadyClock::now();
        cpuStart = processCpuSeconds();
        runTask([](std::shared_ptr<ChatStore> store, QHash<qint64, QList<QList<ChatMessage>>> all) -> QCoro::Task<> {
            for (auto room = all.cbegin(); room != all.cend(); ++room) {
                for (const QList<ChatMessage>& page : room.value()) {
                    co_await store->storeServerMessages(room.key(), page);
                }
            }
        }(storeSide.store, rooms.pages), std::chrono::minutes(5));
        const double storeTime = secondsSince(start);
        const double storeCpu = processCpuSeconds() - cpuStart;

        times.add(syncTime, storeTime);
        cpuTimes.add(syncCpu, storeCpu);
    }
    times.report(state, "sync", "store");
    cpuTimes.report(state, "sync_cpu", "store_cpu");
}

void BM_CatchUpOverRestAndSocket(benchmark::State& state) {
    catchUpBesideStore(state, Account{.rooms = 20, .messagesPerRoom = 500});
}
BENCHMARK(BM_CatchUpOverRestAndSocket)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_DayOfflineCatchUpOf1000Rooms(benchmark::State& state) {
    catchUpBesideStore(state, Account{.rooms = 1000, .messagesPerRoom = 11});
}
BENCHMARK(BM_DayOfflineCatchUpOf1000Rooms)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) {
    if (servesBackend(argc, argv)) {
        return serveBackend(argc, argv);
    }
    return runBenchmarks(argc, argv);
}
