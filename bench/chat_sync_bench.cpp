// Catch-up figures: the client has stored the first message of every room; it resumes,
// connects over the chat socket, reads the room list and catches up the missing messages
// over REST, in pages of 200, into its store. Timed from resume to the room list that
// follows the sync, beside the chat store alone storing the same pages (as
// bench/chat_store_bench.cpp's catch-up does). Two accounts:
//  - 20 rooms of 500 messages each: 9,980 missing messages, three pages a room;
//  - 1,000 rooms after a day offline, 11 messages each: 10,000 missing messages, one
//    page a room, where the per-room costs (hops, requests, commits) weigh most.
// Reported as the median of the iterations' ratios (sync_vs_store). Build in Release.

#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "support/chat_bench_support.h"

#include <benchmark/benchmark.h>

using namespace ravolin;
using namespace ravolin::bench;
using namespace Qt::StringLiterals;

namespace {

// Peers of the account: the 20-room account's rooms are direct rooms with each, the
// 1,000-room account's are groups of the account and one of them.
constexpr int kPeers = 20;

struct Account {
    int rooms = 0;
    int messagesPerRoom = 0;
};

// A room's messages after its first, as the catch-up reads them: pages of 200.
QList<QList<ChatMessage>> catchUpPages(testbackend::ChatRooms& rooms, qint64 roomId, int messagesPerRoom) {
    QList<QList<ChatMessage>> pages;
    for (qint64 after = 1; after < messagesPerRoom; after += ChatsApi::kCatchUpPage) {
        QList<ChatMessage> page;
        for (const auto& message : rooms.messagesAfter(roomId, after, ChatsApi::kCatchUpPage)) {
            page << ChatMessage::fromJson(message.toJson(), roomId);
        }
        pages << page;
    }
    return pages;
}

// The first message of every room, stored as the client had it before the catch-up.
void storeFirstMessages(ChatStore& store, testbackend::ChatRooms& rooms, const QList<qint64>& roomIds) {
    for (const qint64 roomId : roomIds) {
        runTask(store.storeServerMessages(roomId, {ChatMessage::fromJson(rooms.messagesAfter(roomId, 0, 1)[0].toJson(), roomId)}));
    }
}

void catchUpBesideStore(benchmark::State& state, const Account& account) {
    testbackend::TestBackend backend;
    backend.start();
    const auto me = backend.addUser(testbackend::NewUser{u"me@bench.test"_s, {}, u"Me"_s});
    QList<qint64> peers;
    for (int p = 0; p < kPeers; ++p) {
        peers << backend.addUser(testbackend::NewUser{u"peer%1@bench.test"_s.arg(p), {}, u"Peer %1"_s.arg(p)}).id;
    }
    QList<qint64> roomIds;
    QHash<qint64, QList<QList<ChatMessage>>> pages;
    for (int r = 0; r < account.rooms; ++r) {
        const qint64 peer = peers[r % kPeers];
        const qint64 roomId = account.rooms <= kPeers ? backend.chatRooms().directRoom(me.id, peer)
                                                      : backend.chatRooms().createGroup(u"Group %1"_s.arg(r), me.id, {peer});
        for (int i = 1; i <= account.messagesPerRoom; ++i) {
            backend.chatRooms().addMessage(roomId, i % 2 ? peer : me.id,
                                           u"A message of an ordinary length, number %1, with some words in it."_s.arg(i),
                                           u"0b8e4f7a-%1-4c1d-9a5e-%2"_s.arg(roomId, 4, 10, QChar(u'0')).arg(i, 12, 10, QChar(u'0')));
        }
        roomIds << roomId;
        pages.insert(roomId, catchUpPages(backend.chatRooms(), roomId, account.messagesPerRoom));
    }
    auto timers = std::make_shared<QtTimerFactory>();
    const std::shared_ptr<ApiClient> client = signedInClient(backend, me.id, timers);

    PairedTimes times;
    for (auto _ : state) {
        StoreIn syncSide;
        storeFirstMessages(*syncSide.store, backend.chatRooms(), roomIds);
        auto repository = chatRepository(backend, client, me.id, syncSide.store, timers);
        auto start = SteadyClock::now();
        repository->resume();
        // The room list read at the end of the sync holds every room.
        spinUntil([&] { return repository->rooms().size() == account.rooms; });
        const double syncTime = secondsSince(start);
        for (const qint64 roomId : roomIds) {
            if (runTask(syncSide.store->maxSeq(roomId)) != account.messagesPerRoom) {
                state.SkipWithError("the catch-up did not reach every room's last message");
                return;
            }
        }
        // Closes the store too.
        runTask(repository->dispose().wait());

        StoreIn storeSide;
        storeFirstMessages(*storeSide.store, backend.chatRooms(), roomIds);
        start = SteadyClock::now();
        runTask([](std::shared_ptr<ChatStore> store, QHash<qint64, QList<QList<ChatMessage>>> all) -> QCoro::Task<> {
            for (auto room = all.cbegin(); room != all.cend(); ++room) {
                for (const QList<ChatMessage>& page : room.value()) {
                    co_await store->storeServerMessages(room.key(), page);
                }
            }
        }(storeSide.store, pages), std::chrono::minutes(5));
        const double storeTime = secondsSince(start);

        times.add(syncTime, storeTime);
    }
    times.report(state, "sync", "store");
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
    return runBenchmarks(argc, argv);
}
