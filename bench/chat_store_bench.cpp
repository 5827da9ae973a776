// The chat store's figures, each measured beside a plain SQLite baseline in the same run
// and reported as a ratio:
//  - storing a catch-up of 10,000 server messages beside plain prepared inserts of the
//    same rows in one transaction (speed_vs_raw; goal: at least 0.5);
//  - the room list of 2,000 rooms and a page of a room of 100,000 messages beside a
//    plain SELECT of the same rows (time_vs_plain; goal: at most 2).

#include "core/async/run_task.h"
#include "features/chat/data/chat_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <vector>
#include <sqlite3.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times of the store and of its baseline, one pair per iteration. The ratio reported is
// the median of the iterations' ratios, which a burst of load on the machine during one
// iteration does not move.
struct Pairs {
    std::vector<double> ours;
    std::vector<double> baseline;

    void add(double oursSeconds, double baselineSeconds) {
        ours.push_back(oursSeconds);
        baseline.push_back(baselineSeconds);
    }
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    // Baseline time over the store's time (speed relative to the baseline).
    double medianSpeed() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ratios.push_back(baseline[i] / ours[i]);
        }
        return median(ratios);
    }
    // The store's time over the baseline's.
    double medianTimeRatio() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ratios.push_back(ours[i] / baseline[i]);
        }
        return median(ratios);
    }
};

Timestamp minute(qint64 n) {
    return Timestamp::fromMicros(Timestamp::parse(u"2026-03-01T00:00:00Z")->micros() + n * 60'000'000);
}

// A store in a folder of its own, removed at the end.
struct BenchStore {
    QTemporaryDir dir;
    ChatDatabaseFactory holder;
    std::shared_ptr<ChatStore> store;

    BenchStore() {
        const QString folder = dir.path();
        holder = ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), [folder]() -> QCoro::Task<QString> { co_return folder; }};
        store = runTask(ChatStore::open(holder, 1, folder + u"/outbox"_s));
    }
    ~BenchStore() { runTask(store->close()); }

    QString path() const { return QDir(dir.path()).filePath(chatDatabaseFileName(1)); }
};

// A second connection of the test's own, the plain SQLite side of each comparison.
struct PlainConnection {
    sqlite3* db = nullptr;
    explicit PlainConnection(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~PlainConnection() { sqlite3_close(db); }
    void exec(const char* sql) const { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// A catch-up as the server sends it: mostly text, some attachments, replies and mentions.
QList<ChatMessage> catchUp(qint64 roomId, int count) {
    QList<ChatMessage> messages;
    messages.reserve(count);
    for (int i = 1; i <= count; ++i) {
        ChatMessage m;
        m.id = u"msg-%1-%2"_s.arg(roomId).arg(i);
        m.roomId = roomId;
        m.seq = i;
        m.senderId = 2 + i % 3;
        m.clientId = u"0b8e4f7a-%1-4c1d-9a5e-%2"_s.arg(roomId, 4, 10, QChar(u'0')).arg(i, 12, 10, QChar(u'0'));
        m.text = u"A message of an ordinary length, number %1, with some words in it."_s.arg(i);
        m.createdAt = minute(i);
        if (i % 10 == 0) {
            ChatMedia media;
            media.id = u"media-%1"_s.arg(i);
            media.kind = ChatMediaKind::image;
            media.url = u"https://media.ravolin.invalid/%1?sig=abcdef0123456789"_s.arg(media.id);
            media.thumbUrl = media.url + u"&thumb=1"_s;
            media.width = 1280;
            media.height = 960;
            media.name = u"photo.jpg"_s;
            media.size = 245760;
            media.mime = u"image/jpeg"_s;
            media.expiresAt = minute(i + 600);
            m.media = {media};
        }
        if (i % 10 == 5) {
            m.replyTo = ReplyPreview{.id = u"msg-%1-%2"_s.arg(roomId).arg(i - 1), .senderId = 3, .text = u"the quoted words"_s};
        }
        if (i % 20 == 7) {
            m.mentions = {1, 3};
        }
        messages << m;
    }
    return messages;
}

// The row values the store writes for a message, computed ahead of the plain inserts.
struct RowValues {
    QByteArray id, clientId, text, media, kind, reply, mentions, createdAt;
    qint64 seq, senderId;
};

QByteArray orNull(const SqlValue& value) {
    return value.isNull() ? QByteArray() : value.text().toUtf8();
}

void bindText(sqlite3_stmt* statement, int index, const QByteArray& text) {
    if (text.isNull()) {
        sqlite3_bind_null(statement, index);
    } else {
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_STATIC);
    }
}

void BM_StoreCatchUp(benchmark::State& state) {
    const int count = int(state.range(0));
    const QList<ChatMessage> messages = catchUp(5, count);
    std::vector<RowValues> rows;
    for (const ChatMessage& m : messages) {
        rows.push_back({m.id->toUtf8(), m.clientId.toUtf8(), m.text->toUtf8(),
                        orNull(ChatRowCodec::sentMediaColumn(m.media)), wireName(m.kind).toUtf8(),
                        orNull(ChatRowCodec::replyColumn(m.replyTo)), orNull(ChatRowCodec::mentionsColumn(m.mentions)),
                        m.createdAt.toIsoString().toUtf8(), *m.seq, m.senderId});
    }
    ChatRoom room;
    room.id = 5;
    room.peer = ChatPeer{2, u"Peer"_s, std::nullopt, std::nullopt, false, false};
    room.updatedAt = minute(0);

    Pairs times;
    for (auto _ : state) {
        double ours = 0;
        double raw = 0;
        {
            BenchStore bench;
            runTask(bench.store->upsertRoom(room));
            const auto start = Clock::now();
            runTask(bench.store->storeServerMessages(5, messages));
            ours = secondsSince(start);
        }
        {
            BenchStore bench;
            runTask(bench.store->close());
            PlainConnection plain(bench.path());
            plain.exec("PRAGMA journal_mode = WAL");
            const auto start = Clock::now();
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(plain.db,
                               "INSERT INTO messages (id, room_id, seq, sender_id, client_id, text, media, kind, system, "
                               "reply_to, mentions, deleted, created_at, status) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, 0, ?, 'sent')",
                               -1, &insert, nullptr);
            plain.exec("BEGIN IMMEDIATE");
            for (const RowValues& row : rows) {
                bindText(insert, 1, row.id);
                sqlite3_bind_int64(insert, 2, 5);
                sqlite3_bind_int64(insert, 3, row.seq);
                sqlite3_bind_int64(insert, 4, row.senderId);
                bindText(insert, 5, row.clientId);
                bindText(insert, 6, row.text);
                bindText(insert, 7, row.media);
                bindText(insert, 8, row.kind);
                bindText(insert, 9, row.reply);
                bindText(insert, 10, row.mentions);
                bindText(insert, 11, row.createdAt);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            plain.exec("COMMIT");
            sqlite3_finalize(insert);
            raw = secondsSince(start);
        }
        times.add(ours, raw);
    }
    state.counters["ours_ms"] = Pairs::median(times.ours) * 1000;
    state.counters["raw_ms"] = Pairs::median(times.baseline) * 1000;
    state.counters["speed_vs_raw"] = times.medianSpeed();
}
BENCHMARK(BM_StoreCatchUp)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(9);

// A statement of the plain side, prepared once like the store's own.
struct PlainStatement {
    sqlite3_stmt* handle = nullptr;
    PlainStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &handle, nullptr); }
    ~PlainStatement() { sqlite3_finalize(handle); }
};

// Reads every column of every row as the store's reader gets them: integers and texts.
int readAllRows(const PlainStatement& statement, const std::function<void(sqlite3_stmt*)>& bind = {}) {
    sqlite3_stmt* handle = statement.handle;
    if (bind) {
        bind(handle);
    }
    int rows = 0;
    while (sqlite3_step(handle) == SQLITE_ROW) {
        ++rows;
        const int columns = sqlite3_column_count(handle);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(handle, c) == SQLITE_INTEGER) {
                benchmark::DoNotOptimize(sqlite3_column_int64(handle, c));
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, c));
                QString value = QString::fromUtf8(text, sqlite3_column_bytes(handle, c));
                benchmark::DoNotOptimize(value);
            }
        }
    }
    sqlite3_reset(handle);
    return rows;
}

ChatRoom listRoom(int id) {
    ChatRoom room;
    room.id = id;
    if (id % 5 == 0) {
        room.kind = ChatKind::group;
        room.name = u"Group number %1"_s.arg(id);
        room.avatar = MediaLink{u"avatar-%1"_s.arg(id), u"https://media.ravolin.invalid/avatar-%1?sig=0123456789abcdef"_s.arg(id),
                                minute(900)};
        for (int member = 0; member < 6; ++member) {
            room.members << RoomMember{member + 100, u"Member %1"_s.arg(member), std::nullopt,
                                       member == 0 ? MemberRole::owner : MemberRole::member, false, false};
        }
    } else {
        room.peer = ChatPeer{id + 1000, u"Person %1"_s.arg(id), u"A short line about me"_s,
                             MediaLink{u"avatar-%1"_s.arg(id), u"https://media.ravolin.invalid/avatar-%1?sig=0123456789abcdef"_s.arg(id),
                                       minute(900)},
                             false, id % 3 == 0};
    }
    room.myRole = MemberRole::member;
    room.lastSeq = 40 + id % 17;
    room.myLastReadSeq = room.lastSeq - id % 4;
    room.peerLastReadSeq = room.lastSeq - 1;
    LastMessagePreview last;
    last.seq = room.lastSeq;
    last.senderId = id + 1000;
    last.text = u"See you tomorrow at the usual place, number %1"_s.arg(id);
    last.createdAt = minute(id);
    room.lastMessage = last;
    room.updatedAt = last.createdAt;
    return room;
}

void BM_RoomList(benchmark::State& state) {
    const int count = int(state.range(0));
    BenchStore bench;
    for (int id = 1; id <= count; ++id) {
        runTask(bench.store->upsertRoom(listRoom(id)));
    }
    PlainConnection plain(bench.path());
    const PlainStatement query(
        plain.db,
        "SELECT * FROM rooms r WHERE r.hidden = 0 AND (r.last_message IS NOT NULL OR EXISTS "
        "(SELECT 1 FROM messages m WHERE m.room_id = r.id AND m.status IN ('pending', 'failed'))) "
        "ORDER BY r.updated_at DESC, r.id DESC");
    Pairs times;
    for (auto _ : state) {
        auto start = Clock::now();
        const QList<ChatRoom> rooms = runTask(bench.store->roomList());
        const double ours = secondsSince(start);
        start = Clock::now();
        const int rows = readAllRows(query);
        times.add(ours, secondsSince(start));
        if (rooms.size() != count || rows != count) {
            state.SkipWithError("not every room listed");
            return;
        }
    }
    state.counters["ours_ms"] = Pairs::median(times.ours) * 1000;
    state.counters["plain_ms"] = Pairs::median(times.baseline) * 1000;
    state.counters["time_vs_plain"] = times.medianTimeRatio();
}
BENCHMARK(BM_RoomList)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LoadMessages(benchmark::State& state) {
    const int page = int(state.range(0));
    BenchStore bench;
    ChatRoom room = listRoom(1);
    runTask(bench.store->upsertRoom(room));
    QList<ChatMessage> history = catchUp(1, 100000);
    runTask(bench.store->storeServerMessages(1, history));
    for (int i = 0; i < 3; ++i) {
        ChatMessage pending;
        pending.roomId = 1;
        pending.senderId = 1;
        pending.clientId = u"pending-%1"_s.arg(i);
        pending.text = u"not sent yet"_s;
        pending.createdAt = minute(200000 + i);
        pending.status = MessageStatus::pending;
        runTask(bench.store->insertPending(pending));
    }
    PlainConnection plain(bench.path());
    const PlainStatement sent(plain.db, "SELECT * FROM messages WHERE room_id = ? AND seq IS NOT NULL ORDER BY seq DESC LIMIT ?");
    const PlainStatement unsent(plain.db, "SELECT * FROM messages WHERE room_id = ? AND seq IS NULL ORDER BY created_at, rowid");
    const auto bindRoom = [page](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, 1);
        sqlite3_bind_int64(statement, 2, page);
    };
    Pairs times;
    for (auto _ : state) {
        auto start = Clock::now();
        const QList<ChatMessage> messages = runTask(bench.store->loadMessages(1, page));
        const double ours = secondsSince(start);
        start = Clock::now();
        int rows = readAllRows(sent, bindRoom);
        rows += readAllRows(unsent, [](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, 1); });
        times.add(ours, secondsSince(start));
        if (messages.size() != page + 3 || rows != page + 3) {
            state.SkipWithError("page incomplete");
            return;
        }
    }
    state.counters["ours_us"] = Pairs::median(times.ours) * 1e6;
    state.counters["plain_us"] = Pairs::median(times.baseline) * 1e6;
    state.counters["time_vs_plain"] = times.medianTimeRatio();
}
BENCHMARK(BM_LoadMessages)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
