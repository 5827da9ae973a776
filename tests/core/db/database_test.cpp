/*
 * Runs the database layer against real SQLite files in a temporary folder: creating, upgrading,
 * statements, batches, closing, deleting and moving. Work goes to the database as jobs that run on
 * its worker in the order they were queued, and the test thread collects each result through
 * runTask. A file closes on the worker too, after the jobs before it, so the fixture remembers a
 * close future for each database opened through it. Where a test needs a job still running, a gate
 * blocks the worker until the event loop turns.
 */
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/db/database_factory.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>
#include <sqlite3.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

DatabaseSchema schemaV1() {
    DatabaseSchema schema;
    schema.version = 1;
    // The unique key gives later tests a constraint to break halfway through a batch.
    schema.onCreate = [](SqlConnection& c, int) { c.executeScript(u"CREATE TABLE t (k TEXT UNIQUE, v INTEGER)"_s); };
    return schema;
}

class DatabaseTest : public ::testing::Test {
protected:
    QString path(const QString& name = u"a.db"_s) const { return QDir(m_dir.path()).filePath(name); }

    std::shared_ptr<Database> open(DatabaseSchema schema = schemaV1(), const QString& name = u"a.db"_s) {
        // A failed opening throws out of runTask here, so no close future is recorded for it.
        auto database = runTask(m_factory.openDatabase(path(name), std::move(schema)));
        // The future outlives the instance, so the close can be awaited even when the test has
        // dropped its pointer.
        m_fileCloses.push_back(database->whenFileClosed());
        return database;
    }

    // A database the test let go closes its file on its worker: the folder goes after that.
    void TearDown() override {
        // The test body's own pointers are gone by now, so its databases are closed or closing. A
        // pointer kept in a fixture member would leave its future pending here.
        for (const SharedFuture<void>& closed : m_fileCloses) {
            runTask(closed.wait());
        }
    }

    // Declared first and so destroyed last, after the factory.
    QTemporaryDir m_dir;
    DatabaseFactory m_factory;
    std::vector<SharedFuture<void>> m_fileCloses;
};

// The version and columns of a file, read with a connection of the test's own.
struct FileShape {
    int version = 0;
    QStringList columns;
};

FileShape shapeOf(const QString& path, const char* table) {
    FileShape shape;
    sqlite3* db = nullptr;
    // Read only, so a missing file is not created by looking at it; the shape then keeps version 0
    // and no columns.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        shape.version = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    const QByteArray info = "PRAGMA table_info(" + QByteArray(table) + ")";
    sqlite3_prepare_v2(db, info.constData(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Column 1 of table_info holds the column's name.
        shape.columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    // Both statements have to be finalized before the close, which SQLite refuses while one is
    // still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return shape;
}

// Holds a database's worker in a job until the test opens the gate; the job then writes a
// row. The job gives up after a bound that only ends a hang; it answers whether it was
// let through.
class Gate {
public:
    // Opens gate on a later turn of the event loop.
    static void openOnNextTurn(std::shared_ptr<Gate> gate) {
        // The posted task holds its own pointer to the gate, so it stays valid if the test lets go
        // first. One opening per gate: a binary semaphore must not be released beyond 1.
        postMicrotask([gate] { gate->m_open.release(); });
    }
    bool jobDone() const { return m_jobDone.load(); }

    static QCoro::Task<bool> holdWorker(Database& db, std::shared_ptr<Gate> gate) {
        return db.run([gate](SqlConnection& c) {
            // Blocks the worker thread itself, so every job queued behind this one waits as well.
            // The answer is false if the 30 seconds run out.
            const bool letThrough = gate->m_open.try_acquire_for(std::chrono::seconds(30));
            c.execute(u"INSERT INTO t VALUES ('held', 1)"_s);
            // Set after the insert, so a true jobDone means that the row has been written.
            gate->m_jobDone.store(true);
            return letThrough;
        });
    }

private:
    // Starts at 0, so the job blocks even when it runs before the opening is posted.
    std::binary_semaphore m_open{0};
    std::atomic<bool> m_jobDone{false};
};

} // namespace

TEST_F(DatabaseTest, CreatesANewFileAtItsVersionInWalMode) {
    auto db = open();
    EXPECT_EQ(runTask(db->execute(u"INSERT INTO t VALUES (?, ?)"_s, {u"a"_s, 1})), 1);
    const auto mode = runTask(db->query(u"PRAGMA journal_mode"_s));
    ASSERT_EQ(mode.size(), 1);
    EXPECT_EQ(mode[0].values[0].text(), u"wal"_s);
    // Closed before the file is read from outside, so the shape is that of a finished file.
    runTask(db->close());
    const FileShape shape = shapeOf(path(), "t");
    EXPECT_EQ(shape.version, 1);
    EXPECT_EQ(shape.columns, (QStringList{u"k"_s, u"v"_s}));
}

TEST_F(DatabaseTest, UpgradesFromTheFilesVersionAndKeepsItsRows) {
    auto v1 = open();
    runTask(v1->execute(u"INSERT INTO t VALUES ('a', 1)"_s));
    runTask(v1->close());

    QList<int> upgradedFrom;
    // The creation callback fails the test if called: the file exists, so the upgrade alone may
    // run.
    DatabaseSchema v3{3, [](SqlConnection&, int) { FAIL() << "not a new file"; },
                      [&](SqlConnection& c, int oldVersion, int newVersion) {
                          upgradedFrom << oldVersion << newVersion;
                          c.executeScript(u"ALTER TABLE t ADD COLUMN w TEXT DEFAULT 'x'"_s);
                      }};
    auto db = open(v3);
    // The upgrade is called once with both ends, 1 and 3, not once for each version between. A
    // callback has to cover the whole distance.
    EXPECT_EQ(upgradedFrom, (QList<int>{1, 3}));
    const auto rows = runTask(db->query(u"SELECT k, v, w FROM t"_s));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(u"w").text(), u"x"_s);
    runTask(db->close());
    EXPECT_EQ(shapeOf(path(), "t").version, 3);
}

TEST_F(DatabaseTest, AFailedUpgradeLeavesTheFileAtItsOldVersionAndShape) {
    runTask(open()->close());
    DatabaseSchema failing{2, {}, [](SqlConnection& c, int, int) {
                               c.executeScript(u"ALTER TABLE t ADD COLUMN w TEXT"_s);
                               // The same column again: the first ALTER succeeds and this one
                               // fails. That w is missing afterwards proves the first was rolled
                               // back along with the version change.
                               c.executeScript(u"ALTER TABLE t ADD COLUMN w TEXT"_s);
                           }};
    try {
        open(failing);
        FAIL() << "the upgrade should fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
        EXPECT_TRUE(error.message().contains(u"duplicate column"_s)) << error.message().toStdString();
    }
    const FileShape shape = shapeOf(path(), "t");
    EXPECT_EQ(shape.version, 1);
    EXPECT_EQ(shape.columns, (QStringList{u"k"_s, u"v"_s}));
}

TEST_F(DatabaseTest, AFileOfANewerVersionIsRefusedAndLeftAsItWas) {
    // Both callbacks are empty, so this makes a file that has version 5 and no table.
    runTask(open(DatabaseSchema{5, {}, {}})->close());
    try {
        open(schemaV1());
        FAIL() << "a newer file must not open";
    } catch (const DatabaseVersionTooNew& error) {
        EXPECT_EQ(error.fileVersion(), 5);
        EXPECT_EQ(error.wantedVersion(), 1);
    }
    // The refusal must not write the older version, 1, into the file.
    EXPECT_EQ(shapeOf(path(), "t").version, 5);
}

TEST_F(DatabaseTest, ErrorsCarrySqlitesCodeAndMessage) {
    auto db = open();
    runTask(db->execute(u"INSERT INTO t VALUES ('a', 1)"_s));
    try {
        runTask(db->execute(u"INSERT INTO t VALUES ('a', 2)"_s));
        FAIL() << "the unique key should hold";
    } catch (const DatabaseError& error) {
        // code() carries SQLite's extended result, which names the unique constraint;
        // primaryCode() gives the general one.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_EQ(error.message(), u"UNIQUE constraint failed: t.k"_s);
        EXPECT_EQ(error.typeName(), u"DatabaseError"_s);
    }
    EXPECT_THROW(runTask(db->execute(u"SELEKT 1"_s)), DatabaseError);
}

TEST_F(DatabaseTest, ABatchIsOneTransaction) {
    auto db = open();
    // One count per statement: the insert adds one row and the update changes that same row,
    // giving {1, 1}.
    EXPECT_EQ(runTask(db->batch({{u"INSERT INTO t VALUES ('a', 1)"_s, {}}, {u"UPDATE t SET v = 2"_s, {}}})),
              (QList<int>{1, 1}));
    // The row b goes in before a breaks the unique key. Finding just a afterwards, still with 2,
    // shows that b was rolled back.
    EXPECT_THROW(runTask(db->batch({{u"INSERT INTO t VALUES ('b', 1)"_s, {}}, {u"INSERT INTO t VALUES ('a', 3)"_s, {}}})),
                 DatabaseError);
    const auto rows = runTask(db->query(u"SELECT k, v FROM t ORDER BY k"_s));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(u"v").integer(), 2);
}

TEST_F(DatabaseTest, AJobBatchRunsEachItemInOrderInOneTransaction) {
    auto db = open();
    const QList<int> changed = runTask(db->batch(QList<QString>{u"a"_s, u"b"_s, u"c"_s}, [](SqlConnection& c, const QString& key) {
        // Each item counts the rows present before its own insert: a gets 0, b gets 1 and c gets
        // 2. The 2 read below shows that items see the work of those before them.
        return c.execute(u"INSERT INTO t VALUES (?, (SELECT COUNT(*) FROM t))"_s, key);
    }));
    EXPECT_EQ(changed, (QList<int>{1, 1, 1}));
    EXPECT_EQ(runTask(db->query(u"SELECT v FROM t WHERE k = 'c'"_s))[0].value(u"v").integer(), 2);

    // One item that fails takes every item of its batch with it.
    EXPECT_THROW(runTask(db->batch(QList<QString>{u"d"_s, u"a"_s},
                                   [](SqlConnection& c, const QString& key) { c.execute(u"INSERT INTO t VALUES (?, 0)"_s, key); })),
                 DatabaseError);
    // Still a, b and c: d was inserted without error but went with the batch when a failed.
    EXPECT_EQ(runTask(db->query(u"SELECT k FROM t"_s)).size(), 3);
}

TEST_F(DatabaseTest, ColumnsAreFoundByNameHoweverTheNameIsGiven) {
    auto db = open();
    runTask(db->execute(u"INSERT INTO t VALUES ('a', 7)"_s));
    const auto read = runTask(db->run([](SqlConnection& c) {
        QStringList seen;
        // Two columns are called v: the number 7, and further right the text of k. Reading "v" has
        // to give 7, and w is 7 + 1 = 8.
        SqlQuery q = c.query(u"SELECT k, v, v + 1 AS w, k AS v FROM t"_s);
        while (q.next()) {
            const SqlRow row = q.row();
            // A literal, a name built at run time, a name given twice: the first column wins.
            const QByteArray built = QByteArray("w");
            seen << row.text("k") << QString::number(row.integer(built)) << QString::number(row.integer("v"));
            try {
                // An unknown name throws and does not read as zero or null; the message names the
                // column.
                row.integer("missing");
            } catch (const DatabaseError& error) {
                seen << error.message();
            }
        }
        return seen;
    }));
    EXPECT_EQ(read, (QStringList{u"a"_s, u"8"_s, u"7"_s, u"no column missing"_s}));
}

TEST_F(DatabaseTest, ColumnsAskedInAnotherOrderOrSkippedOnSomeRowsAreStillFound) {
    auto db = open();
    runTask(db->execute(u"INSERT INTO t VALUES ('a', 1), ('b', 2), ('c', 3), ('d', 4)"_s));
    const auto read = runTask(db->run([](SqlConnection& c) {
        QStringList seen;
        SqlQuery q = c.query(u"SELECT k, v FROM t ORDER BY v"_s);
        while (q.next()) {
            const SqlRow row = q.row();
            // The lookups differ by row: row 1 asks for v alone, rows 2 and 4 for v then k, and
            // row 3 for v, k and v again. A lookup that trusted the order of the row before would
            // return the wrong column.
            const qint64 v = row.integer("v");
            if (v % 2 == 0) {
                seen << row.text("k") + QString::number(v);
            } else if (v == 3) {
                // A name built at run time, asked where the usual reader asks another.
                seen << row.text(QByteArray("k")) + QString::number(row.integer("v"));
            } else {
                seen << QString::number(v);
            }
        }
        return seen;
    }));
    EXPECT_EQ(read, (QStringList{u"1"_s, u"b2"_s, u"c3"_s, u"d4"_s}));
}

TEST_F(DatabaseTest, StatementsRunOnTheWorkerThreadPreparedOncePerText) {
    auto db = open();
    const auto* uiThread = QThread::currentThread();
    const auto [thread, statements] = runTask(db->run([](SqlConnection& c) {
        for (int i = 0; i < 50; ++i) {
            // The key differs on each pass, so the unique constraint holds while the text stays
            // the same 50 times.
            c.execute(u"INSERT INTO t VALUES (?, ?)"_s, QString::number(i), i);
        }
        int prepared = 0;
        // Walks the statements still alive on this connection. A fresh one kept for each pass
        // would make the count grow with the loop.
        for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s; s = sqlite3_next_stmt(c.handle(), s)) {
            ++prepared;
        }
        // The version read at opening and the insert, each prepared once.
        return std::pair{QThread::currentThread(), prepared};
    }));
    EXPECT_NE(thread, uiThread);
    EXPECT_EQ(statements, 2);
}

TEST_F(DatabaseTest, ATextSteppedTwiceAtOnceGetsASecondStatement) {
    auto db = open();
    runTask(db->batch({{u"INSERT INTO t VALUES ('a', 1)"_s, {}}, {u"INSERT INTO t VALUES ('b', 2)"_s, {}}}));
    const QStringList pairs = runTask(db->run([](SqlConnection& c) {
        QStringList seen;
        const QString sql = u"SELECT k FROM t ORDER BY k"_s;
        SqlQuery outer = c.query(sql);
        while (outer.next()) {
            // The outer query is in the middle of its rows. Sharing its statement would reset it,
            // so this one needs its own; two rows by two rows then give four pairs.
            SqlQuery inner = c.query(sql);
            while (inner.next()) {
                seen << outer.row().text("k") + inner.row().text("k");
            }
        }
        return seen;
    }));
    EXPECT_EQ(pairs, (QStringList{u"aa"_s, u"ab"_s, u"ba"_s, u"bb"_s}));
}

TEST_F(DatabaseTest, JobsRunInOrderAndClosingLetsQueuedJobsFinish) {
    auto db = open();
    auto first = db->execute(u"INSERT INTO t VALUES ('a', 1)"_s);
    auto second = db->execute(u"UPDATE t SET v = v + 1"_s);
    // Asked for while both jobs may still be waiting; it takes its place behind them and does not
    // drop them.
    auto closing = db->close();
    EXPECT_EQ(runTask(std::move(first)), 1);
    // The update changes 1 row because the insert ran before it; in the other order it would
    // change 0.
    EXPECT_EQ(runTask(std::move(second)), 1);
    runTask(std::move(closing));
    EXPECT_FALSE(db->isOpen());
    // The pointer is still valid after the close, but new work is refused with DatabaseClosed.
    EXPECT_THROW(runTask(db->execute(u"SELECT 1"_s)), DatabaseClosed);
}

// The gate opens on a later turn of the event loop, which a close or destruction that
// waited on the worker would never let come: the held job would give up instead.
TEST_F(DatabaseTest, ClosingAndDestroyingReturnWhileAQueuedJobStillRuns) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        const QString name = destroy ? u"destroyed.db"_s : u"closed.db"_s;
        auto db = open(schemaV1(), name);
        auto gate = std::make_shared<Gate>();
        // From here the worker is blocked, so the close asked for next cannot finish before the
        // gate opens.
        auto held = Gate::holdWorker(*db, gate);
        auto closing = db->close();
        if (destroy) {
            db.reset();
        }
        Gate::openOnNextTurn(gate);
        // True means the job was let through. Had close or reset waited for the worker, the event
        // loop would not have turned and the job would have answered false after its bound.
        EXPECT_TRUE(runTask(std::move(held)));
        runTask(std::move(closing));
        // Closed only behind the job queued before it.
        EXPECT_TRUE(gate->jobDone());
        // The last connection's close folds the journal back into the file and removes it.
        EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(path(name) + u"-wal"_s); }));
        EXPECT_EQ(shapeOf(path(name), "t").version, 1);
    }
}

TEST_F(DatabaseTest, ADestroyedDatabaseFinishesItsJobsAndClosesItsFileOnItsOwn) {
    auto db = open();
    auto gate = std::make_shared<Gate>();
    auto held = Gate::holdWorker(*db, gate);
    // Queued behind the held job and not started when the database is dropped below; it still has
    // to run.
    auto after = db->execute(u"INSERT INTO t VALUES ('after', 2)"_s);
    db.reset();
    Gate::openOnNextTurn(gate);
    EXPECT_TRUE(runTask(std::move(held)));
    EXPECT_EQ(runTask(std::move(after)), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(path() + u"-wal"_s); }));
    auto reopened = open();
    // Two rows, held and after: both jobs reached the file although their database was gone.
    EXPECT_EQ(runTask(reopened->query(u"SELECT k FROM t ORDER BY k"_s)).size(), 2);
}

// Another factory of the process (another cache, a restarted store) opens the file
// only once the instance let go has closed it, rather than finding it locked.
TEST_F(DatabaseTest, AFileLetGoIsOpenedAgainOnlyOnceItsWorkerClosedIt) {
    auto db = open();
    auto gate = std::make_shared<Gate>();
    auto held = Gate::holdWorker(*db, gate);
    db.reset();
    DatabaseFactory other;
    // Starts while the old worker is still blocked, so the opening has to wait for that file to
    // close.
    auto reopening = other.openDatabase(path(), schemaV1());
    Gate::openOnNextTurn(gate);
    auto reopened = runTask(std::move(reopening));
    // Checked as soon as the opening has returned: the old instance's job was over before the new
    // one got the file.
    EXPECT_TRUE(gate->jobDone());
    EXPECT_TRUE(runTask(std::move(held)));
    EXPECT_EQ(runTask(reopened->query(u"SELECT k FROM t"_s)).size(), 1);
    // Opened through the other factory, so the fixture has no close future for it. It is closed by
    // hand before the folder goes.
    runTask(reopened->close());
}

TEST_F(DatabaseTest, AFileThatAnotherFactoryKeepsOpenIsOpenedAlongsideIt) {
    auto db = open();
    DatabaseFactory other;
    // Here the first instance stays in use, so waiting for it to close would not end. Both
    // connections share the file, and the second reads the row the first writes.
    auto alongside = runTask(other.openDatabase(path(), schemaV1()));
    runTask(db->execute(u"INSERT INTO t VALUES ('a', 1)"_s));
    EXPECT_EQ(runTask(alongside->query(u"SELECT k FROM t"_s)).size(), 1);
    runTask(alongside->close());
}

TEST_F(DatabaseTest, OnePathIsOneOpenDatabase) {
    auto a = open();
    auto b = open();
    // The same instance, not two connections to one file: closing through a closes b as well.
    EXPECT_EQ(a, b);
    runTask(a->close());
    auto c = open();
    // The closed instance is still held by a and b, but it is not handed out again.
    EXPECT_NE(a, c);
    EXPECT_TRUE(c->isOpen());
}

TEST_F(DatabaseTest, DeletingClosesTheFileAndRemovesItsJournals) {
    auto db = open();
    runTask(db->execute(u"INSERT INTO t VALUES ('a', 1)"_s));
    // Confirms that there is a journal to remove; otherwise the check after the deletion would
    // prove nothing.
    EXPECT_TRUE(QFileInfo::exists(path() + u"-wal"_s));
    runTask(m_factory.deleteDatabase(path()));
    // The test still holds its pointer, so the deletion itself has to close the instance.
    EXPECT_FALSE(db->isOpen());
    for (const QString& file : {path(), path() + u"-wal"_s, path() + u"-shm"_s}) {
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    }
    // Deleting a path that has no file is not an error.
    runTask(m_factory.deleteDatabase(path()));
}

TEST_F(DatabaseTest, MovingKeepsTheContentAndRefusesToOverwrite) {
    auto db = open();
    runTask(db->execute(u"INSERT INTO t VALUES ('a', 1)"_s));
    // The database is still held and its file open when the move begins. The row has to turn up
    // under the new name, including what was still in the journal.
    runTask(m_factory.moveDatabase(path(), path(u"b.db"_s)));
    EXPECT_FALSE(QFileInfo::exists(path()));
    auto moved = open(schemaV1(), u"b.db"_s);
    EXPECT_EQ(runTask(moved->query(u"SELECT v FROM t"_s)).size(), 1);
    runTask(moved->close());
    // Creates a new file at the old path, so that the next move has a source and finds its target
    // taken.
    runTask(open()->close());
    EXPECT_THROW(runTask(m_factory.moveDatabase(path(), path(u"b.db"_s))), DatabaseError);
    // The refused move leaves its source in place.
    EXPECT_TRUE(QFileInfo::exists(path()));
}
