/*
 * Asks SQLite itself which settings an opened file has, then takes the write lock through a
 * second, raw connection to show that the app's write waits instead of failing. The lock has to be
 * held before that write starts and released within the 5000 ms busy timeout.
 */
#include "core/async/run_task.h"
#include "core/db/database_error.h"
#include "core/db/database_factory.h"
#include "support/wait_until.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ravolin;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

DatabaseSchema table() {
    DatabaseSchema schema;
    schema.version = 1;
    schema.onCreate = [](SqlConnection& c, int) { c.executeScript(u"CREATE TABLE t (v INTEGER)"_s); };
    return schema;
}

} // namespace

TEST(DatabasePragmas, JournalAndSyncAreSetExplicitlyAndALockIsWaitedFor) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"a.db"_s);
    DatabaseFactory factory;
    auto database = runTask(factory.openDatabase(path, table()));
    const auto pragma = [&](const QString& name) {
        return runTask(database->query(u"PRAGMA "_s + name)).value(0).values.value(0);
    };
    EXPECT_EQ(pragma(u"journal_mode"_s).text(), u"wal"_s);
    // FULL.
    EXPECT_EQ(pragma(u"synchronous"_s).integer(), 2);
    EXPECT_EQ(pragma(u"busy_timeout"_s).integer(), 5000);

    // Another process writes for a moment: the app's write waits for it, then goes in.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    const SharedFuture<int> write = share(database->execute(u"INSERT INTO t VALUES (2)"_s));
    // The condition cannot become true, so this just lets 200 ms pass while the write is blocked.
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(write.isCompleted());
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(runTask(write.wait()), 1);
    EXPECT_EQ(runTask(database->query(u"SELECT count(*) FROM t"_s)).value(0).values.value(0).integer(), 2);
    // Taken while the database still exists. The file closes on its worker after the reset, and
    // the temporary folder may go only after that.
    const SharedFuture<void> closed = database->whenFileClosed();
    database.reset();
    runTask(closed.wait());
}
