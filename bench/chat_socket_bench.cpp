// The chat socket path's figure: 10,000 "message" frames sent over the local chat socket
// by the test backend and stored by the chat repository (decoding, the work queue, the
// event handling, the store), beside the chat store alone storing the same messages one
// by one. Reported as the median of the iterations' ratios (socket_vs_store; goal: at
// most 1.5). Build in Release.

#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "core/async/run_task.h"
#include "support/chat_bench_support.h"

#include <benchmark/benchmark.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

using namespace ravolin::bench;

// Frames per iteration.
constexpr int kFrames = 10000;

// A message event of the room as the server sends it.
QJsonObject messageFrame(qint64 roomId, qint64 seq, qint64 senderId) {
    return QJsonObject{
        {u"type"_s, u"message"_s},
        {u"roomId"_s, roomId},
        {u"id"_s, u"msg-%1-%2"_s.arg(roomId).arg(seq)},
        {u"seq"_s, seq},
        {u"senderId"_s, senderId},
        {u"clientId"_s, u"0b8e4f7a-0005-4c1d-9a5e-%1"_s.arg(seq, 12, 10, QChar(u'0'))},
        {u"kind"_s, u"TEXT"_s},
        {u"system"_s, QJsonValue(QJsonValue::Null)},
        {u"text"_s, u"A message of an ordinary length, number %1, with some words in it."_s.arg(seq)},
        {u"media"_s, QJsonArray()},
        {u"replyTo"_s, QJsonValue(QJsonValue::Null)},
        {u"mentions"_s, QJsonArray()},
        {u"deleted"_s, false},
        {u"createdAt"_s, u"2026-03-01T10:00:00.000Z"_s},
    };
}

void BM_SocketFramesIntoStore(benchmark::State& state) {
    testbackend::TestBackend backend;
    backend.start();
    const auto me = backend.addUser(testbackend::NewUser{u"me@bench.test"_s, {}, u"Me"_s});
    const auto peer = backend.addUser(testbackend::NewUser{u"peer@bench.test"_s, {}, u"Peer"_s});
    const qint64 room = backend.chatRooms().directRoom(me.id, peer.id);
    backend.chatSockets().postMessage(room, peer.id, u"first"_s);
    auto timers = std::make_shared<QtTimerFactory>();
    StoreIn socketSide;
    auto repository = chatRepository(backend, signedInClient(backend, me.id, timers), me.id, socketSide.store, timers);
    repository->resume();
    const auto lastSeq = [&] {
        for (const ChatRoom& stored : repository->rooms()) {
            if (stored.id == room) {
                return stored.lastSeq;
            }
        }
        return qint64(0);
    };
    spinUntil([&] { return repository->isOnline() && lastSeq() == 1; });

    StoreIn storeSide;
    runTask(storeSide.store->upsertRoom(*runTask(socketSide.store->roomById(room))));

    PairedTimes times;
    qint64 next = 2;
    for (auto _ : state) {
        QList<QJsonObject> frames;
        QList<ChatMessage> messages;
        for (int i = 0; i < kFrames; ++i) {
            frames << messageFrame(room, next + i, peer.id);
            messages << ChatMessage::fromJson(frames.last(), room);
        }
        const qint64 target = next + kFrames - 1;
        next += kFrames;

        auto start = SteadyClock::now();
        for (const QJsonObject& frame : frames) {
            backend.chatSockets().sendToUser(me.id, frame);
        }
        spinUntil([&] { return lastSeq() == target; });
        const double socketTime = secondsSince(start);

        start = SteadyClock::now();
        runTask([](std::shared_ptr<ChatStore> store, qint64 roomId, QList<ChatMessage> all) -> QCoro::Task<> {
            for (const ChatMessage& message : all) {
                co_await store->storeServerMessages(roomId, {message});
            }
        }(storeSide.store, room, messages), std::chrono::minutes(5));
        const double storeTime = secondsSince(start);

        times.add(socketTime, storeTime);
    }
    times.report(state, "socket", "store");
    runTask(repository->dispose().wait());
}
BENCHMARK(BM_SocketFramesIntoStore)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
