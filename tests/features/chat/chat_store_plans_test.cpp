/*
 * Proves that the chat store's SQL reaches rooms and messages through indexes instead of walking
 * whole tables. A trace callback on the store's connection gathers the distinct statement texts
 * while every operation runs once or more on a small data set. Each text is then prepared again as
 * a query plan on that same connection, and a plan line that scans a chat table fails the test. A
 * second test feeds in two queries known to scan, so that the check itself is checked.
 */
#include "chat_store_fixture.h"

#include <QRegularExpression>
#include <mutex>
#include <set>
#include <sqlite3.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Every statement text the store's connection runs while it is watched.
class StatementLog {
public:
    // SQLite calls this as a statement starts, with the log passed back as the context.
    // sqlite3_sql gives the text with its placeholders unfilled, so one statement run with
    // different values stays a single entry in the set.
    static int record(unsigned type, void* context, void* statement, void*) {
        if (type == SQLITE_TRACE_STMT) {
            auto* log = static_cast<StatementLog*>(context);
            std::lock_guard lock(log->m_mutex);
            log->m_texts.insert(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
        }
        return 0;
    }

    std::set<QString> texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    // The callback runs on whichever thread steps the statement, which need not be the thread that
    // reads the texts.
    std::mutex m_mutex;
    std::set<QString> m_texts;
};

// Lines of a plan that walk a whole table of the chat store ("SCAN messages", "SCAN r").
const QRegularExpression kFullScan(uR"(^SCAN (messages|rooms|m|r)\b)"_s);

class ChatStorePlans : public ChatStoreFixture {
protected:
    ChatStorePlans() { open(); }

    // A connection has one trace callback, so each call replaces the last; null passes an empty
    // mask and turns tracing off. The connection keeps the raw pointer, so the log must outlive
    // the watching.
    void watch(StatementLog* log) {
        run(store().database()->run([log](SqlConnection& connection) {
            sqlite3_trace_v2(connection.handle(), log ? SQLITE_TRACE_STMT : 0, log ? &StatementLog::record : nullptr, log);
        }));
    }

    // The plan's lines that walk a whole table; none for a statement without a plan.
    QStringList fullScansOf(const QString& sql) {
        return run(store().database()->run([sql](SqlConnection& connection) {
            QStringList scans;
            sqlite3_stmt* plan = nullptr;
            // With this prefix SQLite describes the statement instead of executing it, so deletes
            // and updates change nothing and parameters can stay unbound.
            const QByteArray text = ("EXPLAIN QUERY PLAN "_L1 + sql).toUtf8();
            if (sqlite3_prepare_v2(connection.handle(), text.constData(), -1, &plan, nullptr) != SQLITE_OK) {
                // The error comes back as a line, so the caller's comparison with an empty list
                // fails and shows it.
                return QStringList{u"not prepared: "_s + QString::fromUtf8(sqlite3_errmsg(connection.handle()))};
            }
            while (sqlite3_step(plan) == SQLITE_ROW) {
                // Column 3 of a query plan row is its readable detail.
                const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
                if (kFullScan.match(detail).hasMatch()) {
                    scans << detail;
                }
            }
            sqlite3_finalize(plan);
            return scans;
        }));
    }

    // Every operation of the store, on a few rooms and messages of each kind.
    void runEveryOperation() {
        run(store().upsertRoom(withLast(directRoom(1, 11), preview(1, 1))));
        // Room 1 is already stored and room 2 is new, so the batch both updates and inserts.
        run(store().upsertRooms({withLast(directRoom(1, 11, 3), preview(3, 3)), groupRoom(2, u"Team"_s)}));
        run(store().storeServerMessages(1, {serverMessage(1, 1), serverMessage(1, 2), serverMessage(1, 3)}));
        ChatMessage reply = serverMessage(1, 4);
        reply.replyTo = ReplyPreview{u"m1"_s, 2, u"text 1"_s, {}, false};
        reply.media = {media(u"md"_s)};
        run(store().storeIncomingMessage(reply, kMe, true, true));
        run(store().insertPending(pendingMessage(1, u"p1"_s, 10)));
        ChatMessage withFile = pendingMessage(1, u"p2"_s, 11);
        withFile.outboxMedia = {outboxFile(u"a.jpg"_s)};
        run(store().insertPending(withFile));
        run(store().replaceOutboxMedia(u"p2"_s, 0, outboxFile(u"b.jpg"_s)));
        run(store().markFailed(u"p2"_s, true));
        run(store().retryFailed(u"p2"_s));
        run(store().markFailed(u"p2"_s));
        run(store().unsentByClientId(u"p1"_s));
        run(store().pendingRoomId(u"p1"_s));
        run(store().pendingMessages());
        run(store().unsentWithMedia());
        run(store().roomList());
        run(store().roomById(1));
        run(store().isRoomHidden(1));
        run(store().loadMessages(1, 50));
        run(store().maxSeq(1));
        run(store().minSeq(1));
        run(store().updateMediaLinks(1, u"m4"_s, {media(u"md"_s, ChatMediaKind::image, 120)}));
        run(store().tombstoneMessage(1, u"m1"_s));
        run(store().setLastDeletedAt(1, u"2026-03-01T00:00:00Z"_s));
        run(store().setMutedUntil(1, u"forever"_s));
        run(store().raiseMyRead(1, 4));
        run(store().raisePeerRead(1, 4));
        run(store().markBlockedByThem(1));
        run(store().clearBlockedByThem(1));
        run(store().setPeerOnline(11, true));
        run(store().setPeerBlocked(11, BlockedBy::me));
        run(store().setPeerBlocked(11, std::nullopt));
        run(store().takeUnsent(u"p2"_s));
        run(store().deletePending(u"p1"_s));
        run(store().deleteRoomPending(1));
        run(store().hideRoom(2));
    }
};

} // namespace

TEST_F(ChatStorePlans, NoStatementOfTheStoreWalksAWholeRoomOrTable) {
    StatementLog log;
    watch(&log);
    runEveryOperation();
    // The log is a local that the connection points to, and the plan queries below must not be
    // added to it.
    watch(nullptr);

    const std::set<QString> texts = log.texts();
    // The log holds the store's statements, not only the transactions around them.
    EXPECT_GT(texts.size(), 30u);
    for (const QString& sql : texts) {
        EXPECT_EQ(fullScansOf(sql), QStringList()) << sql.toStdString();
    }
}

// If SQLite worded its plan lines differently, the pattern would match nothing and the test above
// would pass without checking anything; these exact lines would fail then. The second query has an
// alias because the plan names the alias, not the table.
TEST_F(ChatStorePlans, TheCheckSeesAWalkOverAWholeTable) {
    EXPECT_EQ(fullScansOf(u"SELECT * FROM messages WHERE text = ?"_s), QStringList{u"SCAN messages"_s});
    EXPECT_EQ(fullScansOf(u"SELECT * FROM rooms r WHERE r.name = ?"_s), QStringList{u"SCAN r"_s});
}
