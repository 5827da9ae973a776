/*
 * Checks the files behind the chat store: how old schemas are upgraded, what happens to files of a
 * newer version, which files are deleted, and how outbox paths are stored. Most tests write a
 * SQLite file with a connection of their own, open the store on it, and then look at it both
 * through the store and through raw queries. Upgraded files are compared with a file the store has
 * just created, so the expected columns and indexes are not written out here. A raw connection is
 * closed before the store opens the same file.
 */
#include "chat_store_fixture.h"

#include "core/db/database_error.h"
#include "support/log_capture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Runs statements on a file with a connection of the test's own, as an older build would.
void writeFile(const QString& path, const QStringList& statements) {
    sqlite3* db = nullptr;
    // ASSERT needs a function that returns void, and it leaves only this helper: the calling test
    // goes on after a failure here.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The statements run in list order, each as plain SQL text, so tables come before their rows.
    for (const QString& sql : statements) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    }
    sqlite3_close(db);
}

// The user_version statement has to stay last, because version3() removes the last entry to put
// its own version there. The rows use only columns of version 1, so whatever later columns show
// after an upgrade comes from their defaults.
const QStringList kVersion1 = {
    u"CREATE TABLE rooms (id INTEGER PRIMARY KEY, peer TEXT NOT NULL, last_seq INTEGER NOT NULL DEFAULT 0, "
    "my_last_read_seq INTEGER NOT NULL DEFAULT 0, peer_last_read_seq INTEGER NOT NULL DEFAULT 0, last_message TEXT, "
    "last_deleted_at TEXT, updated_at TEXT NOT NULL)"_s,
    u"CREATE TABLE messages (id TEXT, room_id INTEGER NOT NULL, seq INTEGER, sender_id INTEGER NOT NULL, "
    "client_id TEXT NOT NULL UNIQUE, text TEXT, deleted INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, "
    "status TEXT NOT NULL)"_s,
    u"CREATE INDEX messages_room_seq ON messages (room_id, seq)"_s,
    uR"(INSERT INTO rooms (id, peer, last_seq, my_last_read_seq, last_message, updated_at) VALUES (3, '{"id":9,"displayName":"Old"}', 2, 1, '{"seq":2,"senderId":9,"kind":"TEXT","text":"yo","media":[],"deleted":false,"createdAt":"2024-01-01T00:00:00.000Z"}', '2024-01-01T00:00:00.000Z'))"_s,
    u"INSERT INTO messages (id, room_id, seq, sender_id, client_id, text, created_at, status) "
    "VALUES ('m2', 3, 2, 9, 'c2', 'yo', '2024-01-01T00:00:00.000Z', 'sent')"_s,
    u"PRAGMA user_version = 1"_s,
};

// Builds on the version 1 statements: drops their version number, adds the two later columns and
// fills them. The values 'me' and 'md' let a test see that an upgrade kept these columns and did
// not make them anew.
QStringList version3() {
    QStringList statements = kVersion1;
    statements.removeLast();
    statements << u"ALTER TABLE rooms ADD COLUMN blocked TEXT"_s << u"ALTER TABLE messages ADD COLUMN media TEXT"_s
               << u"UPDATE rooms SET blocked = 'me'"_s
               << uR"(UPDATE messages SET media = '[{"id":"md","kind":"FILE","url":"u","size":1,"mime":"x","expiresAt":"2024-01-02T00:00:00.000Z"}]')"_s
               << u"PRAGMA user_version = 3"_s;
    return statements;
}

// A version 4 file as the last build wrote it: every column, the one index, a direct
// room, a group, a reply to a sent message and a pending message.
QStringList version4() {
    // The reply is written by the app's own jsonText, so it has the form the store reads. It lands
    // between single quotes in the SQL below, so it must not contain one itself.
    const QString reply = jsonText(ReplyPreview{u"m1"_s, 9, u"yo"_s, {}, false});
    return {
        u"CREATE TABLE rooms (id INTEGER PRIMARY KEY, peer TEXT NOT NULL, last_seq INTEGER NOT NULL DEFAULT 0, "
        "my_last_read_seq INTEGER NOT NULL DEFAULT 0, peer_last_read_seq INTEGER NOT NULL DEFAULT 0, last_message TEXT, "
        "last_deleted_at TEXT, updated_at TEXT NOT NULL, blocked TEXT, kind TEXT NOT NULL DEFAULT 'DIRECT', name TEXT, "
        "avatar TEXT, members TEXT, my_role TEXT DEFAULT 'MEMBER', muted_until TEXT, hidden INTEGER NOT NULL DEFAULT 0)"_s,
        u"CREATE TABLE messages (id TEXT, room_id INTEGER NOT NULL, seq INTEGER, sender_id INTEGER NOT NULL, "
        "client_id TEXT NOT NULL UNIQUE, text TEXT, deleted INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, "
        "status TEXT NOT NULL, media TEXT, kind TEXT NOT NULL DEFAULT 'TEXT', system TEXT, reply_to TEXT, mentions TEXT)"_s,
        u"CREATE INDEX messages_room_seq ON messages (room_id, seq)"_s,
        uR"(INSERT INTO rooms (id, peer, last_seq, last_message, updated_at) VALUES (3, '{"id":9,"displayName":"Old","online":false}', 2, '{"seq":2,"senderId":9,"kind":"TEXT","text":"so?","media":[],"deleted":false,"createdAt":"2024-01-01T00:02:00.000Z"}', '2024-01-01T00:02:00.000Z'))"_s,
        u"INSERT INTO rooms (id, peer, kind, name, updated_at) VALUES (4, 'null', 'GROUP', 'Team', '2024-01-01T00:00:00.000Z')"_s,
        u"INSERT INTO messages (id, room_id, seq, sender_id, client_id, text, created_at, status) "
        "VALUES ('m1', 3, 1, 9, 'c1', 'yo', '2024-01-01T00:01:00.000Z', 'sent')"_s,
        u"INSERT INTO messages (id, room_id, seq, sender_id, client_id, text, created_at, status, reply_to) "
        "VALUES ('m2', 3, 2, 9, 'c2', 'so?', '2024-01-01T00:02:00.000Z', 'sent', '%1')"_s.arg(reply),
        u"INSERT INTO messages (room_id, sender_id, client_id, text, created_at, status) "
        "VALUES (4, 1, 'p1', 'later', '2024-01-01T00:03:00.000Z', 'pending')"_s,
        u"PRAGMA user_version = 4"_s,
    };
}

QStringList indexesOf(ChatStore& store) {
    QStringList names;
    // SQLite names the indexes it makes itself with the prefix sqlite_, such as the one behind the
    // UNIQUE client_id; these are left out. Sorting by name lets two lists be compared directly,
    // whatever order the indexes were created in.
    const auto rows = runTask(store.database()->query(u"SELECT name FROM sqlite_master WHERE type = 'index' "
                                                      "AND name NOT LIKE 'sqlite_%' ORDER BY name"_s));
    for (const SqlRecord& row : rows) {
        names << row.value(u"name").text();
    }
    return names;
}

QStringList columnsOf(ChatStore& store, const char* table) {
    QStringList names;
    for (const SqlRecord& row : runTask(store.database()->query(u"PRAGMA table_info(%1)"_s.arg(QLatin1StringView(table))))) {
        names << row.value(u"name").text();
    }
    return names;
}

int versionOf(const QString& path) {
    sqlite3* db = nullptr;
    // Opened read-only, so that looking at a file neither creates it nor upgrades it. If it cannot
    // be opened or read, the step below yields no row and the result is -1, which no test expects.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    const int version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

class ChatDatabase : public ChatStoreFixture {
protected:
    // The columns of a file this build created, for comparing upgraded files with.
    static QStringList freshColumns(const char* table) {
        // A new empty folder makes the store create its file from nothing, with no upgrade step
        // involved.
        QTemporaryDir dir;
        const QString folder = dir.path();
        // The lambda is a coroutine, and its captures live in the lambda object rather than in the
        // coroutine's frame. The holder therefore stays a named local for as long as the store is
        // in use.
        ChatDatabaseFactory holder{std::make_shared<DatabaseFactory>(), [folder]() -> QCoro::Task<QString> { co_return folder; }};
        auto fresh = runTask(ChatStore::open(holder, 99, std::nullopt));
        const QStringList columns = columnsOf(*fresh, table);
        // The file is closed before the temporary folder is removed at the end of the function.
        runTask(fresh->close());
        return columns;
    }

    // Gives the index names of a newly created file, in the sorted form that indexesOf returns.
    static QStringList freshIndexes() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        ChatDatabaseFactory holder{std::make_shared<DatabaseFactory>(), [folder]() -> QCoro::Task<QString> { co_return folder; }};
        auto fresh = runTask(ChatStore::open(holder, 99, std::nullopt));
        const QStringList indexes = indexesOf(*fresh);
        runTask(fresh->close());
        return indexes;
    }
};

} // namespace

TEST_F(ChatDatabase, OpeningAUsersStoreDeletesTheOtherUsersDatabasesOnly) {
    open(7);
    run(store().upsertRoom(directRoom(1, 2)));
    runTask(store().close());
    // Any content will do for the other user's file: it is chosen for deletion by its name.
    writeFile(databasePath(8), {u"CREATE TABLE rooms (id INTEGER)"_s});
    // Near misses of the name pattern: letters for the number, a foreign name, something after .db
    // and something before chat_. None of them may be deleted.
    for (const char* other : {"chat_abc.db", "notes.txt", "chat_9.db.bak", "xchat_9.db"}) {
        QFile file(QDir(databasesFolder()).filePath(QLatin1StringView(other)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    open(7);
    QStringList left = QDir(databasesFolder()).entryList(QDir::Files, QDir::Name);
    // The write-ahead files belong to the store that is open right now, and whether they exist at
    // this moment does not matter here.
    left.removeIf([](const QString& name) { return name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s); });
    EXPECT_EQ(left, (QStringList{u"chat_7.db"_s, u"chat_9.db.bak"_s, u"chat_abc.db"_s, u"notes.txt"_s, u"xchat_9.db"_s}));
    // Room 1 was written before the reopening, so user 7's file was kept and not replaced by a new
    // one.
    EXPECT_TRUE(run(store().roomById(1)));
}

TEST_F(ChatDatabase, AVersion1FileGainsEveryLaterColumnAndKeepsItsRowsWithTheDefaults) {
    writeFile(databasePath(), kVersion1);
    open();
    EXPECT_EQ(versionOf(databasePath()), ChatStore::kSchemaVersion);
    EXPECT_EQ(columnsOf(store(), "rooms"), freshColumns("rooms"));
    EXPECT_EQ(columnsOf(store(), "messages"), freshColumns("messages"));

    const ChatRoom room = *run(store().roomById(3));
    // The row was inserted without a kind or a role, so both values come from the column defaults.
    EXPECT_EQ(room.kind, ChatKind::direct);
    EXPECT_EQ(room.myRole, MemberRole::member);
    EXPECT_EQ(room.peer->displayName, u"Old"_s);
    EXPECT_EQ(room.blocked, std::nullopt);
    EXPECT_FALSE(run(store().isRoomHidden(3)));
    EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{3}));

    const QList<ChatMessage> messages = run(store().loadMessages(3, 10));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].kind, MessageKind::text);
    EXPECT_EQ(messages[0].text, u"yo"_s);
    // The old row has no media value at all, and that reads as an empty list.
    EXPECT_TRUE(messages[0].media.isEmpty());
}

TEST_F(ChatDatabase, AVersion3FileGainsOnlyTheVersion4Columns) {
    writeFile(databasePath(), version3());
    open();
    EXPECT_EQ(columnsOf(store(), "rooms"), freshColumns("rooms"));
    EXPECT_EQ(columnsOf(store(), "messages"), freshColumns("messages"));
    // Adding a column that exists is an error in SQLite, so the upgrade has to begin after version
    // 3. The old value of blocked is still there.
    EXPECT_EQ(run(store().roomById(3))->blocked, BlockedBy::me);
    EXPECT_EQ(run(store().loadMessages(3, 10))[0].media[0].id, u"md"_s);
}

TEST_F(ChatDatabase, AVersion4FileGainsTheIndexesKeepsEveryRowAndTheIndexesFindThem) {
    writeFile(databasePath(), version4());
    open();
    EXPECT_EQ(versionOf(databasePath()), ChatStore::kSchemaVersion);
    EXPECT_EQ(indexesOf(store()), freshIndexes());
    EXPECT_EQ(columnsOf(store(), "rooms"), freshColumns("rooms"));
    EXPECT_EQ(columnsOf(store(), "messages"), freshColumns("messages"));

    EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{3, 4}));
    // Both rows have a seq and come back oldest first, so index 1 below is the reply m2.
    EXPECT_EQ(clientIds(run(store().loadMessages(3, 10))), (QStringList{u"c1"_s, u"c2"_s}));
    EXPECT_EQ(clientIds(run(store().pendingMessages())), (QStringList{u"p1"_s}));
    // The old build caught up from the newest stored message: catch-up goes on from there.
    EXPECT_EQ(run(store().contiguousSeq(3)), 2);
    // Room 4 holds only a pending message, which has no seq, so there is no point to go on from.
    EXPECT_EQ(run(store().contiguousSeq(4)), std::nullopt);

    // Rows written by the old build are found through the new indexes.
    run(store().setPeerOnline(9, true));
    // The stored peer JSON says online false, so true can only come from the call above finding
    // the room by its peer.
    EXPECT_TRUE(run(store().roomById(3))->peer->online);
    // Deleting m1 also has to change m2, whose stored reply quotes m1.
    run(store().tombstoneMessage(3, u"m1"_s));
    const QList<ChatMessage> messages = run(store().loadMessages(3, 10));
    ASSERT_TRUE(messages[1].replyTo);
    EXPECT_TRUE(messages[1].replyTo->deleted);
    // The result is the number of rows deleted, here the single pending message p1.
    EXPECT_EQ(run(store().deleteRoomPending(4)), 1);
}

TEST_F(ChatDatabase, AFailedUpgradeLeavesTheFileAtItsOldVersion) {
    // A version 3 file that already has one of the version 4 columns: that step fails.
    QStringList statements = version3();
    // Inserted just before the last statement, so the version number is still set at the end. The
    // file says version 3 but already has hidden, and the upgrade fails when it tries to add that
    // column.
    statements.insert(statements.size() - 1, u"ALTER TABLE rooms ADD COLUMN hidden INTEGER"_s);
    writeFile(databasePath(), statements);

    EXPECT_THROW(open(), DatabaseError);
    EXPECT_EQ(versionOf(databasePath()), 3);
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The query must fail: kind is another column of version 4, and nothing of the failed step may
    // stay behind. The query on blocked shows that the columns from before are still usable.
    EXPECT_NE(sqlite3_exec(db, "SELECT kind FROM rooms", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT blocked FROM rooms", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(ChatDatabase, AFileOfANewerVersionIsSetAsideKeptAndAFreshStoreOpens) {
    // Taken from the store's own constant, so the test still means "one too new" after the schema
    // version is raised.
    const int newer = ChatStore::kSchemaVersion + 1;
    writeFile(databasePath(), {u"CREATE TABLE future (x TEXT)"_s, u"INSERT INTO future VALUES ('keep me')"_s,
                               u"PRAGMA user_version = %1"_s.arg(newer)});
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(u"chat db of a newer version set aside, a fresh one opened (DatabaseVersionTooNew)"_s))
        << log.joined().toStdString();
    // The fresh store has to be usable at once, not merely opened.
    run(store().upsertRoom(withLast(directRoom(1, 2), preview(1, 1))));
    EXPECT_EQ(roomIds(run(store().roomList())), (QList<qint64>{1}));

    // The version is part of the name: a file of version N becomes the database path followed by
    // .vN.aside.
    const QString aside = databasePath() + u".v%1.aside"_s.arg(newer);
    ASSERT_TRUE(QFileInfo::exists(aside));
    EXPECT_EQ(versionOf(aside), newer);
    sqlite3* db = nullptr;
    sqlite3_open_v2(aside.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT x FROM future", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The data of the newer file is kept as it was, not just a file of that name.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "keep me");
    sqlite3_finalize(statement);
    sqlite3_close(db);

    // Set aside again later, the first copy is not overwritten.
    runTask(store().close());
    // The file at this path is now the fresh store from above, and raising its version number is
    // enough to make it count as too new. With newer + 1 its copy gets another name, so both
    // copies can exist side by side.
    writeFile(databasePath(), {u"PRAGMA user_version = %1"_s.arg(newer + 1)});
    open();
    EXPECT_TRUE(QFileInfo::exists(aside));
    EXPECT_TRUE(QFileInfo::exists(databasePath() + u".v%1.aside"_s.arg(newer + 1)));
    EXPECT_EQ(versionOf(databasePath()), ChatStore::kSchemaVersion);
}

TEST_F(ChatDatabase, OutboxPathsAreStoredRelativeToTheOutboxFolder) {
    open();
    ChatMessage message = pendingMessage(5, u"c"_s, 1);
    // Four cases: a file inside the folder, one elsewhere, the folder itself, and one in a sibling
    // folder whose name is the outbox's plus "2". A bare comparison of prefixes would take the
    // last for a file inside.
    OutboxMedia inside = outboxFile(u"a/b.jpg"_s);
    inside.file.thumbPath = QDir(outboxFolder()).filePath(u"a/t.jpg"_s);
    OutboxMedia outside = outboxFile(u"x.jpg"_s);
    outside.file.path = u"/elsewhere/x.jpg"_s;
    OutboxMedia theFolder = outboxFile(u"x.jpg"_s);
    theFolder.file.path = outboxFolder();
    OutboxMedia sibling = outboxFile(u"x.jpg"_s);
    sibling.file.path = outboxFolder() + u"2/x.jpg"_s;
    message.outboxMedia = {inside, outside, theFolder, sibling};
    run(store().insertPending(message));

    // Reads the column directly, since the store would turn the paths back into absolute ones and
    // hide what was written.
    const QJsonArray stored = QJsonDocument::fromJson(cell(u"SELECT media FROM messages"_s).text().toUtf8()).array();
    EXPECT_EQ(stored[0].toObject().value("path"_L1).toString(), u"a/b.jpg"_s);
    EXPECT_EQ(stored[0].toObject().value("thumbPath"_L1).toString(), u"a/t.jpg"_s);
    EXPECT_EQ(stored[1].toObject().value("path"_L1).toString(), u"/elsewhere/x.jpg"_s);
    EXPECT_EQ(stored[2].toObject().value("path"_L1).toString(), outboxFolder());
    EXPECT_EQ(stored[3].toObject().value("path"_L1).toString(), outboxFolder() + u"2/x.jpg"_s);
    // Reading gives back the absolute paths of the original message, the thumbnail's included.
    EXPECT_EQ(run(store().unsentByClientId(u"c"_s))->outboxMedia, message.outboxMedia);

    // The path is cleaned before it is made relative, so a/../b.jpg is stored as b.jpg.
    EXPECT_EQ(store().toStoredPath(outboxFolder() + u"/a/../b.jpg"_s), u"b.jpg"_s);
    EXPECT_EQ(store().fromStoredPath(u"b.jpg"_s), outboxFolder() + u"/b.jpg"_s);
    // An absolute stored path does not belong to the folder and comes back unchanged.
    EXPECT_EQ(store().fromStoredPath(u"/abs/b.jpg"_s), u"/abs/b.jpg"_s);
}

TEST_F(ChatDatabase, WithoutAKnownOutboxFolderPathsStayAsTheyAre) {
    LogCapture log;
    // An error type with a name of its own, which the log line is expected to show between the
    // brackets.
    class NoFolder : public Error {
    public:
        using Error::Error;
        QString typeName() const override { return u"NoFolder"_s; }
    };
    m_store = runTask(openChatStore(m_holder, kMe, []() -> QCoro::Task<QString> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the error would be thrown by the call itself and not when the task is
        // awaited.
        throw NoFolder(u"gone"_s);
        co_return QString();
    }));
    EXPECT_TRUE(log.contains(u"chat outbox directory not found (NoFolder)"_s)) << log.joined().toStdString();
    const QString absolute = QDir(outboxFolder()).filePath(u"a/b.jpg"_s);
    EXPECT_EQ(store().toStoredPath(absolute), absolute);
    // With no folder to join it to, a relative path comes back as it is.
    EXPECT_EQ(store().fromStoredPath(u"a/b.jpg"_s), u"a/b.jpg"_s);

    ChatMessage message = pendingMessage(5, u"c"_s, 1);
    message.outboxMedia = {outboxFile(u"a/b.jpg"_s)};
    run(store().insertPending(message));
    // The path is absolute and is stored that way, so the round trip works without the folder.
    EXPECT_EQ(run(store().unsentByClientId(u"c"_s))->outboxMedia, message.outboxMedia);
}

TEST_F(ChatDatabase, TheWipeDeletesEveryChatDatabaseAndNothingElse) {
    open(7);
    runTask(store().close());
    open(8);
    run(store().upsertRoom(directRoom(1, 2)));
    QFile notes(QDir(databasesFolder()).filePath(u"notes.txt"_s));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    // The open store is closed before its file goes.
    runTask(deleteChatDatabases(m_holder));
    EXPECT_FALSE(store().database()->isOpen());
    // A call on the closed store has to throw; quietly opening the file again would undo the wipe.
    EXPECT_THROW(run(store().roomList()), DatabaseClosed);
    // The list is not filtered this time: the write-ahead files have to be gone as well.
    EXPECT_EQ(QDir(databasesFolder()).entryList(QDir::Files), (QStringList{u"notes.txt"_s}));

    const QString missing = QDir(m_dir.path()).filePath(u"missing"_s);
    // A folder that does not exist is no error, and the wipe must not create it either.
    runTask(deleteChatDatabases(ChatDatabaseFactory{m_holder.factory, [missing]() -> QCoro::Task<QString> { co_return missing; }}));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Nested folders with a file inside show that the deletion goes all the way down.
    QDir(outboxFolder()).mkpath(u"a/b"_s);
    QFile inner(QDir(outboxFolder()).filePath(u"a/b/f.jpg"_s));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    const QString outbox = outboxFolder();
    runTask(deleteFolderIfPresent([outbox]() -> QCoro::Task<QString> { co_return outbox; }));
    EXPECT_FALSE(QFileInfo::exists(outbox));
    // The folder is already gone, so this second call has nothing to do and must end without an
    // error.
    runTask(deleteFolderIfPresent([outbox]() -> QCoro::Task<QString> { co_return outbox; }));
}

TEST(ChatDatabaseFileNames, MatchOnlyChatUnderscoreDigitsDotDb) {
    EXPECT_EQ(chatDatabaseFileName(42), u"chat_42.db"_s);
    // Leading zeros are accepted, although chatDatabaseFileName(42) itself writes none.
    for (const char* name : {"chat_1.db", "chat_0042.db"}) {
        EXPECT_TRUE(isChatDatabaseFileName(QLatin1StringView(name))) << name;
    }
    // Each name breaks the pattern in one place: no digits, a letter, a write-ahead suffix, a
    // longer extension, a prefix, a sign, and the name of a file set aside. The whole name has to
    // match, not a part of it.
    for (const char* name : {"chat_.db", "chat_a.db", "chat_1.db-wal", "chat_1.dbx", "xchat_1.db", "chat_-1.db", "chat_1.db.v5.aside"}) {
        EXPECT_FALSE(isChatDatabaseFileName(QLatin1StringView(name))) << name;
    }
}
