// The chat store's figures, each measured beside a plain SQLite baseline in the same run
// and reported as the median of the iterations' ratios:
//  - storing a catch-up of 10,000 server messages beside plain prepared inserts of the
//    same rows, their values made ahead, in one transaction (speed_vs_raw; goal: at
//    least 0.6);
//  - saving a room list of 2,000 rooms, new, again and with a newer message each,
//    beside plain inserts or updates of the same rows, their values made ahead, in one
//    transaction (time_vs_raw; goal: at most 2);
//  - the room list of 2,000 rooms and a page of 50 (and 500) of a room of 100,000
//    messages beside a plain SELECT of the same rows that turns them into the same
//    records with the same readers (time_vs_plain; goal: at most 1.5, in every run).
//    The store reads on its database's thread and hands the records over to the
//    caller's, as the app needs (its UI thread never waits on a database); the plain
//    side makes the same hop to the same thread. The same plain read on the calling
//    thread is shown beside it (time_vs_plain_here), for what the hop costs.
// The last lines repeat each ratio, for scripts to read.

#include "core/async/run_task.h"
#include "core/db/database.h"
#include "core/json/json_object_reader.h"
#include "features/chat/data/chat_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <sqlite3.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The ratios of this run by figure, printed at the end.
std::map<std::string, double>& ratios() {
    static std::map<std::string, double> byName;
    return byName;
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
    // Baseline time over the store's time (speed relative to the baseline).
    double medianSpeed() const {
        std::vector<double> each;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            each.push_back(baseline[i] / ours[i]);
        }
        return median(each);
    }
    // The store's time over the baseline's.
    double medianTimeRatio() const {
        std::vector<double> each;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            each.push_back(ours[i] / baseline[i]);
        }
        return median(each);
    }
};

// A listing of the store timed beside the plain read of the same records, once on the
// store's database thread (the pair whose ratio counts) and once on the calling thread.
// The store reads on its database's thread and hands the records over to the caller's,
// as the app needs (its UI thread never waits on a database); the plain read makes the
// same hop, through the same queue to the same thread (so that where the system runs
// that thread weighs on both alike), with a connection of its own. Each plain read has
// its own connection.
class ListingComparison {
public:
    explicit ListingComparison(std::shared_ptr<Database> database) : m_database(std::move(database)) {}

    // Times both reads, in turns (the store's first, then the plain one first), so that
    // neither always runs on caches the other warmed; false when the records differ or
    // are not expectedSize.
    template <typename Ours, typename Plain>
    bool add(Ours readOurs, Plain readPlainly, Plain readPlainlyHere, qsizetype expectedSize) {
        using Records = decltype(readOurs());
        Records ours;
        Records plain;
        const auto timed = [](auto read) {
            const auto start = Clock::now();
            read();
            return secondsSince(start);
        };
        const auto timeOurs = [&] { return timed([&] { ours = readOurs(); }); };
        const auto timePlain = [&] {
            return timed([&] { plain = runTask(m_database->run([&](SqlConnection&) { return readPlainly(); })); });
        };
        double oursSeconds = 0;
        double plainSeconds = 0;
        if (m_storeFirst) {
            oursSeconds = timeOurs();
            plainSeconds = timePlain();
        } else {
            plainSeconds = timePlain();
            oursSeconds = timeOurs();
        }
        m_storeFirst = !m_storeFirst;
        Records here;
        const double hereSeconds = timed([&] { here = readPlainlyHere(); });
        m_hop.add(oursSeconds, plainSeconds);
        m_here.add(oursSeconds, hereSeconds);
        return ours.size() == expectedSize && plain == ours && here == ours;
    }

    // The counters, times in unit (per second: scale), and the ratio that counts.
    double report(benchmark::State& state, const std::string& unit, double scale) const {
        state.counters["ours_" + unit] = median(m_hop.ours) * scale;
        state.counters["plain_" + unit] = median(m_hop.baseline) * scale;
        state.counters["plain_here_" + unit] = median(m_here.baseline) * scale;
        state.counters["time_vs_plain"] = m_hop.medianTimeRatio();
        state.counters["time_vs_plain_here"] = m_here.medianTimeRatio();
        return m_hop.medianTimeRatio();
    }

private:
    std::shared_ptr<Database> m_database;
    Pairs m_hop;
    Pairs m_here;
    bool m_storeFirst = true;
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

// A second connection of the benchmark's own, the plain SQLite side of each comparison.
// Like the store's, it is used by one thread at a time and opened without SQLite's own
// mutex, which would otherwise cost it a lock on every call.
struct PlainConnection {
    sqlite3* db = nullptr;
    explicit PlainConnection(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
    }
    // Closed once its last statement is finalised too, whichever goes first.
    ~PlainConnection() { sqlite3_close_v2(db); }
    void exec(const char* sql) const { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// A statement of the plain side, prepared once like the store's own.
struct PlainStatement {
    sqlite3_stmt* handle = nullptr;
    PlainStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &handle, nullptr); }
    ~PlainStatement() { sqlite3_finalize(handle); }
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

// The plain side of a burst of writes: every row bound by bind and stepped, in one
// transaction.
template <typename Row, typename Bind>
void writeInOneTransaction(sqlite3* db, const PlainStatement& statement, const std::vector<Row>& rows, Bind bind) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const Row& row : rows) {
        bind(statement.handle, row);
        sqlite3_step(statement.handle);
        sqlite3_reset(statement.handle);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The row values the store writes for a message, computed ahead of the plain inserts.
struct MessageValues {
    QByteArray id, clientId, text, media, kind, reply, mentions, createdAt;
    qint64 seq, senderId;
};

void BM_StoreCatchUp(benchmark::State& state) {
    const int count = int(state.range(0));
    const QList<ChatMessage> messages = catchUp(5, count);
    std::vector<MessageValues> rows;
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
            const PlainStatement insert(plain.db,
                                        "INSERT INTO messages (id, room_id, seq, sender_id, client_id, text, media, kind, system, "
                                        "reply_to, mentions, deleted, created_at, status) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, 0, ?, 'sent')");
            writeInOneTransaction(plain.db, insert, rows, [](sqlite3_stmt* handle, const MessageValues& row) {
                bindText(handle, 1, row.id);
                sqlite3_bind_int64(handle, 2, 5);
                sqlite3_bind_int64(handle, 3, row.seq);
                sqlite3_bind_int64(handle, 4, row.senderId);
                bindText(handle, 5, row.clientId);
                bindText(handle, 6, row.text);
                bindText(handle, 7, row.media);
                bindText(handle, 8, row.kind);
                bindText(handle, 9, row.reply);
                bindText(handle, 10, row.mentions);
                bindText(handle, 11, row.createdAt);
            });
            raw = secondsSince(start);
        }
        times.add(ours, raw);
    }
    state.counters["ours_ms"] = median(times.ours) * 1000;
    state.counters["raw_ms"] = median(times.baseline) * 1000;
    state.counters["speed_vs_raw"] = times.medianSpeed();
    ratios()["catch-up of 10,000 messages, speed beside raw inserts (goal >= 0.6)"] = times.medianSpeed();
}
BENCHMARK(BM_StoreCatchUp)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(9);

// round > 0: the same room after that many newer messages.
ChatRoom listRoom(int id, int round = 0) {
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
    room.lastSeq = 40 + id % 17 + round;
    room.myLastReadSeq = room.lastSeq - id % 4;
    room.peerLastReadSeq = room.lastSeq - 1;
    LastMessagePreview last;
    last.seq = room.lastSeq;
    last.senderId = id + 1000;
    last.text = u"See you tomorrow at the usual place, number %1"_s.arg(id) + (round > 0 ? u" (%1)"_s.arg(round) : QString());
    last.createdAt = minute(id + round * 5000);
    room.lastMessage = last;
    room.updatedAt = last.createdAt;
    return room;
}

QList<ChatRoom> listRooms(int count, int round = 0) {
    QList<ChatRoom> rooms;
    rooms.reserve(count);
    for (int id = 1; id <= count; ++id) {
        rooms << listRoom(id, round);
    }
    return rooms;
}

// The column values the store writes for a room, computed ahead of the plain statements.
struct RoomValues {
    qint64 id;
    std::vector<QByteArray> own;
    QByteArray lastMessage, updatedAt;
    qint64 lastSeq, myLastReadSeq, peerLastReadSeq;
};

RoomValues roomValues(const ChatRoom& room) {
    RoomValues values{room.id, {}, orNull(SqlValue(jsonText(*room.lastMessage))), room.updatedAt.toIsoString().toUtf8(),
                      room.lastSeq, room.myLastReadSeq, room.peerLastReadSeq};
    const SqlColumns own = room.toRowColumns();
    for (const auto& [column, value] : own.entries()) {
        values.own.push_back(orNull(value));
    }
    return values;
}

// One plain transaction that writes every room with its values made ahead: inserts
// into an empty table, or updates of stored rows.
void writeRoomsPlainly(sqlite3* db, const std::vector<RoomValues>& rooms, bool update) {
    const char* sql = update ? "UPDATE rooms SET peer = ?2, kind = ?3, name = ?4, avatar = ?5, members = ?6, my_role = ?7, "
                               "muted_until = ?8, hidden = 0, blocked = NULL, last_seq = ?9, my_last_read_seq = ?10, "
                               "peer_last_read_seq = ?11, last_message = ?12, updated_at = ?13 WHERE id = ?1"
                             : "INSERT INTO rooms (id, peer, kind, name, avatar, members, my_role, muted_until, last_seq, "
                               "my_last_read_seq, peer_last_read_seq, last_message, updated_at, blocked) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, NULL)";
    const PlainStatement statement(db, sql);
    writeInOneTransaction(db, statement, rooms, [](sqlite3_stmt* handle, const RoomValues& room) {
        sqlite3_bind_int64(handle, 1, room.id);
        for (std::size_t i = 0; i < room.own.size(); ++i) {
            bindText(handle, int(i) + 2, room.own[i]);
        }
        sqlite3_bind_int64(handle, 9, room.lastSeq);
        sqlite3_bind_int64(handle, 10, room.myLastReadSeq);
        sqlite3_bind_int64(handle, 11, room.peerLastReadSeq);
        bindText(handle, 12, room.lastMessage);
        bindText(handle, 13, room.updatedAt);
    });
}

// What a save finds stored: nothing (a first sync), the same rooms (a sync in which
// nothing changed: the store leaves the rows alone, the raw side writes every one again),
// or the same rooms before a newer message each (every row written on both sides).
enum class SaveOver { nothing, same, older };

void BM_SaveRooms(benchmark::State& state) {
    const auto over = SaveOver(state.range(1));
    const QList<ChatRoom> rooms = listRooms(int(state.range(0)), over == SaveOver::older ? 1 : 0);
    const QList<ChatRoom> before = listRooms(int(state.range(0)));
    std::vector<RoomValues> values;
    for (const ChatRoom& room : rooms) {
        values.push_back(roomValues(room));
    }
    std::vector<RoomValues> valuesBefore;
    for (const ChatRoom& room : before) {
        valuesBefore.push_back(roomValues(room));
    }
    Pairs times;
    for (auto _ : state) {
        double ours = 0;
        double raw = 0;
        {
            BenchStore bench;
            if (over != SaveOver::nothing) {
                runTask(bench.store->upsertRooms(before));
            }
            const auto start = Clock::now();
            runTask(bench.store->upsertRooms(rooms));
            ours = secondsSince(start);
        }
        {
            BenchStore bench;
            runTask(bench.store->close());
            PlainConnection plain(bench.path());
            plain.exec("PRAGMA journal_mode = WAL");
            if (over != SaveOver::nothing) {
                writeRoomsPlainly(plain.db, valuesBefore, false);
            }
            const auto start = Clock::now();
            writeRoomsPlainly(plain.db, values, over != SaveOver::nothing);
            raw = secondsSince(start);
        }
        times.add(ours, raw);
    }
    state.counters["ours_ms"] = median(times.ours) * 1000;
    state.counters["raw_ms"] = median(times.baseline) * 1000;
    state.counters["time_vs_raw"] = times.medianTimeRatio();
    const char* figure[] = {"saving 2,000 new rooms, time beside one raw transaction (goal <= 2)",
                            "saving 2,000 stored rooms again, time beside one raw transaction (goal <= 2)",
                            "saving 2,000 changed rooms (a newer message each), time beside one raw transaction"};
    ratios()[figure[state.range(1)]] = times.medianTimeRatio();
}
BENCHMARK(BM_SaveRooms)->Args({2000, 0})->Args({2000, 1})->Args({2000, 2})->Unit(benchmark::kMillisecond)->Iterations(9);

// The plain side of the listings: columns by their place in the schema, read with the
// same record readers as the store's, into the same records.
QString plainText(sqlite3_stmt* row, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)), sqlite3_column_bytes(row, column));
}

std::optional<QString> plainOptionalText(sqlite3_stmt* row, int column) {
    return sqlite3_column_type(row, column) == SQLITE_NULL ? std::nullopt : std::optional<QString>(plainText(row, column));
}

std::optional<QByteArrayView> plainUtf8(sqlite3_stmt* row, int column) {
    if (sqlite3_column_type(row, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(row, column)), sqlite3_column_bytes(row, column));
}

// rooms: id 0, peer 1, last_seq 2, my_last_read_seq 3, peer_last_read_seq 4, last_message 5,
// last_deleted_at 6, updated_at 7, blocked 8, kind 9, name 10, avatar 11, members 12,
// my_role 13, muted_until 14, hidden 15.
ChatRoom plainRoom(sqlite3_stmt* row, JsonTape& tape) {
    ChatRoom room;
    room.id = sqlite3_column_int64(row, 0);
    room.kind = chatKindFromWire(ColumnText{plainUtf8(row, 9)});
    tape.load(plainUtf8(row, 1).value_or(QByteArrayView("null")));
    if (!tape.root().isNull()) {
        room.peer = ChatPeer::fromJson(jsonToObject(tape.root(), "peer"_L1));
    }
    room.name = plainOptionalText(row, 10);
    if (const auto avatar = plainUtf8(row, 11)) {
        tape.load(*avatar);
        room.avatar = MediaLink::fromJsonOrNull(tape.root());
    }
    room.members = readStoredList<RoomMember>(tape, plainUtf8(row, 12), "members"_L1, [](const JsonTapeValue& member) {
        return RoomMember::fromJson(jsonToObject(member, "members"_L1));
    });
    if (const auto role = plainUtf8(row, 13)) {
        room.myRole = memberRoleFromWire(ColumnText{role});
    }
    room.mutedUntil = plainOptionalText(row, 14);
    room.lastSeq = sqlite3_column_int64(row, 2);
    room.myLastReadSeq = sqlite3_column_int64(row, 3);
    room.peerLastReadSeq = sqlite3_column_int64(row, 4);
    if (const auto last = plainUtf8(row, 5)) {
        tape.load(*last);
        room.lastMessage = LastMessagePreview::fromJson(jsonToObject(tape.root(), "last_message"_L1));
    }
    room.lastDeletedAt = plainOptionalText(row, 6);
    room.updatedAt = parseTime(plainUtf8(row, 7).value_or(QByteArrayView()), "updated_at"_L1);
    room.blocked = blockedByFromWire(ColumnText{plainUtf8(row, 8)});
    return room;
}

// messages: id 0, room_id 1, seq 2, sender_id 3, client_id 4, text 5, deleted 6,
// created_at 7, status 8, media 9, kind 10, system 11, reply_to 12, mentions 13.
ChatMessage plainMessage(sqlite3_stmt* row, JsonTape& tape, const ChatRowCodec& codec) {
    ChatMessage message;
    message.status = messageStatusFromWire(plainUtf8(row, 8).value_or(QByteArrayView()));
    message.id = plainOptionalText(row, 0);
    message.roomId = sqlite3_column_int64(row, 1);
    if (sqlite3_column_type(row, 2) != SQLITE_NULL) {
        message.seq = sqlite3_column_int64(row, 2);
    }
    message.senderId = sqlite3_column_int64(row, 3);
    message.clientId = plainText(row, 4);
    message.kind = messageKindFromWire(ColumnText{plainUtf8(row, 10)});
    if (const auto system = plainUtf8(row, 11)) {
        tape.load(*system);
        message.system = SystemEvent::fromJsonOrNull(tape.root());
    }
    message.text = plainOptionalText(row, 5);
    if (message.status == MessageStatus::sent) {
        message.media = readStoredList<ChatMedia>(tape, plainUtf8(row, 9), "media"_L1, [](const JsonTapeValue& item) {
            return ChatMedia::fromJson(jsonToObject(item, "media"_L1));
        });
    } else {
        message.outboxMedia = codec.outboxMediaFromColumn(plainUtf8(row, 9));
    }
    if (const auto reply = plainUtf8(row, 12)) {
        tape.load(*reply);
        message.replyTo = ReplyPreview::fromJsonOrNull(tape.root());
    }
    message.mentions = readStoredList<qint64>(tape, plainUtf8(row, 13), "mentions"_L1,
                                              [](const JsonTapeValue& id) { return jsonToInt(id, "mentions"_L1); });
    message.deleted = sqlite3_column_int64(row, 6) == 1;
    message.createdAt = parseTime(plainUtf8(row, 7).value_or(QByteArrayView()), "created_at"_L1);
    return message;
}

void BM_RoomList(benchmark::State& state) {
    const int count = int(state.range(0));
    BenchStore bench;
    runTask(bench.store->upsertRooms(listRooms(count)));
    const auto plainReader = [&] {
        auto plain = std::make_shared<PlainConnection>(bench.path());
        auto query = std::make_shared<PlainStatement>(
            plain->db, "SELECT * FROM rooms r WHERE r.hidden = 0 AND (r.last_message IS NOT NULL OR EXISTS "
                       "(SELECT 1 FROM messages m WHERE m.room_id = r.id AND m.status IN ('pending', 'failed'))) "
                       "ORDER BY r.updated_at DESC, r.id DESC");
        return [plain, query, count] {
            // One tape per thread, as the store keeps one on its database's thread.
            thread_local JsonTape tape;
            QList<ChatRoom> plainRooms;
            // One allocation, as the store's list (which keeps its last size) is.
            plainRooms.reserve(count);
            while (sqlite3_step(query->handle) == SQLITE_ROW) {
                plainRooms << plainRoom(query->handle, tape);
            }
            sqlite3_reset(query->handle);
            return plainRooms;
        };
    };
    ListingComparison listings(bench.store->database());
    const auto readOnStoreThread = plainReader();
    const auto readHere = plainReader();
    for (auto _ : state) {
        if (!listings.add([&] { return runTask(bench.store->roomList()); }, readOnStoreThread, readHere, count)) {
            state.SkipWithError("the listings differ");
            return;
        }
    }
    const double ratio = listings.report(state, "ms", 1e3);
    ratios()["room list of 2,000, time beside a plain SELECT into the same records (goal <= 1.5)"] = ratio;
}
BENCHMARK(BM_RoomList)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LoadMessages(benchmark::State& state) {
    const int page = int(state.range(0));
    BenchStore bench;
    ChatRoom room = listRoom(1);
    runTask(bench.store->upsertRoom(room));
    runTask(bench.store->storeServerMessages(1, catchUp(1, 100000)));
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
    const ChatRowCodec codec(bench.dir.path() + u"/outbox"_s);
    const auto plainReader = [&] {
        auto plain = std::make_shared<PlainConnection>(bench.path());
        auto sent = std::make_shared<PlainStatement>(
            plain->db, "SELECT * FROM messages WHERE room_id = ? AND seq IS NOT NULL ORDER BY seq DESC LIMIT ?");
        auto unsent = std::make_shared<PlainStatement>(
            plain->db, "SELECT * FROM messages WHERE room_id = ? AND seq IS NULL ORDER BY created_at, rowid");
        return [plain, sent, unsent, page, &codec] {
            thread_local JsonTape tape;
            QList<ChatMessage> plainMessages;
            plainMessages.reserve(page + 3);
            sqlite3_bind_int64(sent->handle, 1, 1);
            sqlite3_bind_int64(sent->handle, 2, page);
            while (sqlite3_step(sent->handle) == SQLITE_ROW) {
                plainMessages << plainMessage(sent->handle, tape, codec);
            }
            sqlite3_reset(sent->handle);
            std::reverse(plainMessages.begin(), plainMessages.end());
            sqlite3_bind_int64(unsent->handle, 1, 1);
            while (sqlite3_step(unsent->handle) == SQLITE_ROW) {
                plainMessages << plainMessage(unsent->handle, tape, codec);
            }
            sqlite3_reset(unsent->handle);
            return plainMessages;
        };
    };
    ListingComparison listings(bench.store->database());
    const auto readOnStoreThread = plainReader();
    const auto readHere = plainReader();
    for (auto _ : state) {
        if (!listings.add([&] { return runTask(bench.store->loadMessages(1, page)); }, readOnStoreThread, readHere, page + 3)) {
            state.SkipWithError("the pages differ");
            return;
        }
    }
    const double ratio = listings.report(state, "us", 1e6);
    ratios()["page of " + std::to_string(page) + " of a room of 100,000, time beside a plain SELECT into the same records (goal <= 1.5)"] =
        ratio;
}
BENCHMARK(BM_LoadMessages)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, ratio] : ratios()) {
        std::printf("%s: %.2f\n", name.c_str(), ratio);
    }
    return 0;
}
