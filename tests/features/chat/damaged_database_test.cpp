/*
 * Checks what opening and wiping chat databases does to the files in one folder. One test damages
 * the user's database in two ways, opens the store over it and compares the copy set aside with
 * the bytes read beforehand. The other plants leftovers under several names, then lists the folder
 * after an open and again after the wipe.
 */
#include "chat_store_fixture.h"

#include "support/log_capture.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class DamagedDatabase : public ChatStoreFixture {
public:
    void touch(const QString& name, const QByteArray& bytes = "x") {
        QFile file(QDir(databasesFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Sorted by name, so the tests can compare it with lists written in that order.
    QStringList files() const { return QDir(databasesFolder()).entryList(QDir::Files, QDir::Name); }

    // A real database of the user's whose first page is then overwritten part way.
    void writeMalformed() {
        open();
        run(store().upsertRoom(directRoom(1, 2)));
        runTask(store().close());
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // ReadWrite keeps the old content, and bytes 0 to 99, SQLite's file header, stay as they
        // were: the file still begins like a database, and bytes 100 to 3099 are what is broken.
        file.seek(100);
        file.write(QByteArray(3000, '\xa5'));
    }
};

} // namespace

TEST_F(DamagedDatabase, AFileSqliteCannotOpenIsSetAsideAndAFreshStoreOpens) {
    struct Case {
        const char* name;
        std::function<void(DamagedDatabase&)> damage;
    };
    const Case cases[] = {
        {"not a database", [](DamagedDatabase& t) { t.touch(chatDatabaseFileName(kMe), QByteArray(8192, 'z')); }},
        {"malformed", [](DamagedDatabase& t) { t.writeMalformed(); }},
    };
    for (const Case& c : cases) {
        // Both cases use the same file names, so the copy the first one set aside must be gone
        // before the second runs.
        for (const QString& name : files()) {
            QFile::remove(QDir(databasesFolder()).filePath(name));
        }
        c.damage(*this);
        // Read before open(), which puts a fresh database at this same path.
        const QByteArray damaged = [&] {
            QFile file(databasePath());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        LogCapture log;
        open();
        EXPECT_TRUE(log.contains(u"chat db damaged, set aside, a fresh one opened (DatabaseError)"_s))
            << c.name << log.joined().toStdString();
        // The fresh store works, and what was there is kept byte for byte.
        run(store().upsertRoom(withLast(directRoom(3, 4), preview(1, 1))));
        EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{3})) << c.name;
        QFile aside(databasePath() + u".damaged.aside"_s);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(aside.readAll(), damaged) << c.name;
        runTask(store().close());
    }
}

TEST_F(DamagedDatabase, TheWipeDeletesWhatWasSetAsideAndJournalsLeftAlone) {
    open(7);
    runTask(store().close());
    for (const char* name : {"chat_7.db.damaged.aside", "chat_7.db.v5.aside2", "chat_7.db.v5.aside2-wal", "chat_8.db-wal",
                             "chat_8.db-shm", "chat_9.db.damaged.aside", "notes.txt", "chat_abc.db.damaged.aside",
                             "preferences.json.damaged.aside"}) {
        touch(QLatin1StringView(name));
    }

    // Opening user 7's store keeps what is user 7's, and nothing of anyone else's.
    open(7);
    QStringList left = files();
    // The store is still open, so SQLite may keep these two beside it; the test accepts either.
    left.removeIf([](const QString& name) { return name == u"chat_7.db-wal"_s || name == u"chat_7.db-shm"_s; });
    // The files of 8 and 9 are gone, even journals with no database beside them, while chat_abc
    // stays: abc is no user number.
    EXPECT_EQ(left, (QStringList{u"chat_7.db"_s, u"chat_7.db.damaged.aside"_s, u"chat_7.db.v5.aside2"_s, u"chat_7.db.v5.aside2-wal"_s,
                                 u"chat_abc.db.damaged.aside"_s, u"notes.txt"_s, u"preferences.json.damaged.aside"_s}));

    // The sign-out wipe leaves nothing of any chat database.
    runTask(deleteChatDatabases(m_holder));
    EXPECT_EQ(files(), (QStringList{u"chat_abc.db.damaged.aside"_s, u"notes.txt"_s, u"preferences.json.damaged.aside"_s}));
}
