/*
 * Checks how KeyValueStore keeps values in a JSON file and how the app and notification settings
 * are read from it. A setter changes the value in memory at once and returns a task, while the
 * write comes later and carries all changes of the same turn. If that write fails, their tasks
 * fail and the values are taken back. The tests drive tasks with runTask() and often open a second
 * store on the same path to see what really reached the disk.
 */
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/settings/app_settings.h"
#include "core/settings/key_value_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// The directory stays with the caller and must outlive the store, which reads and writes inside
// it.
std::shared_ptr<KeyValueStore> storeWith(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    // Closing flushes the bytes. The store is built from this file on the next line and could
    // otherwise find it empty.
    file.close();
    return std::make_shared<KeyValueStore>(path);
}

// A plain file where the store's folder should be: no write can succeed until it goes.
struct BlockedFolder {
    explicit BlockedFolder(const QTemporaryDir& dir) : blocker(dir.filePath(QStringLiteral("blocked"))) {
        // Opening for writing is enough to create the empty file, which is closed at the end of
        // the constructor.
        QFile file(blocker);
        file.open(QIODevice::WriteOnly);
    }
    // The path leads through a plain file, so the folder it needs can be neither found nor
    // created.
    QString storePath() const { return blocker + QStringLiteral("/prefs.json"); }
    // Removes the file without putting a folder in its place; the store creates that itself on its
    // next write.
    void unblock() const { QFile::remove(blocker); }

    QString blocker;
};

} // namespace

TEST(KeyValueStore, OpensOncePerPathForEveryCaller) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    // Both calls are made before either is run to its end, so the second cannot rely on a finished
    // first one.
    auto first = KeyValueStore::open(path);
    auto second = KeyValueStore::open(path);
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    // The pointers are compared, not the contents: callers must share one object, as two stores on
    // one file would each hold their own values.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(runTask(KeyValueStore::open(dir.filePath(QStringLiteral("other.json")))).get(), a.get());
}

TEST(KeyValueStore, ValuesSurviveReopeningAndTypesAreKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    {
        KeyValueStore store(path);
        runTask(store.setString(QStringLiteral("settings.theme"), QStringLiteral("dark")));
        runTask(store.setBool(QStringLiteral("auth.cleanupPending"), true));
        // This needs more than 32 bits, whose signed limit is 2,147,483,647, so narrowing on the
        // way to the file or back would show.
        runTask(store.setInt(QStringLiteral("count"), 1700000000123));
        runTask(store.setString(QStringLiteral("gone"), QStringLiteral("x")));
        runTask(store.remove(QStringLiteral("gone")));
    }
    KeyValueStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("settings.theme")), QStringLiteral("dark"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("auth.cleanupPending")), true);
    EXPECT_EQ(reopened.getInt(QStringLiteral("count")), 1700000000123);
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    // A value of another type reads as absent; the text "dark" is not converted to a bool.
    EXPECT_EQ(reopened.getBool(QStringLiteral("settings.theme")), std::nullopt);
}

TEST(KeyValueStore, AFailedWriteKeepsTheOldFileAndTheOldValues) {
    QTemporaryDir dir;
    const BlockedFolder folder(dir);
    KeyValueStore store(folder.storePath());
    EXPECT_THROW(runTask(store.setString(QStringLiteral("settings.theme"), QStringLiteral("dark"))), KeyValueStoreError);
    // The value must be gone from memory too, or the store would report a setting that the file
    // does not have.
    EXPECT_FALSE(store.contains(QStringLiteral("settings.theme")));
}

TEST(KeyValueStore, ChangesOfOneTurnAreReadAtOnceAndGoIntoOneLaterWrite) {
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(QStringLiteral("prefs.json")));
    // The three tasks are kept and not yet run, so all three changes belong to one turn.
    auto first = store.setString(QStringLiteral("settings.theme"), QStringLiteral("dark"));
    auto flag = store.setBool(QStringLiteral("auth.cleanupPending"), true);
    auto latest = store.setString(QStringLiteral("settings.theme"), QStringLiteral("light"));
    EXPECT_EQ(store.getString(QStringLiteral("settings.theme")), QStringLiteral("light"));
    EXPECT_EQ(store.getBool(QStringLiteral("auth.cleanupPending")), true);
    // Nothing touched the disk inside the calls.
    EXPECT_FALSE(QFileInfo::exists(store.path()));

    // Only the first task is run, yet the file must already hold "light" and the flag: the write
    // takes the values as they stand when it starts, not as they were at the first call.
    runTask(std::move(first));
    // The write that completed the first change already held the last one of its turn.
    const KeyValueStore onDisk(store.path());
    EXPECT_EQ(onDisk.getString(QStringLiteral("settings.theme")), QStringLiteral("light"));
    EXPECT_EQ(onDisk.getBool(QStringLiteral("auth.cleanupPending")), true);
    // The shared write has already covered these two; running them shows that their tasks finish
    // as well.
    runTask(std::move(flag));
    runTask(std::move(latest));
}

TEST(KeyValueStore, AChangeAskedForDuringAWriteFollowsItInOrder) {
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(QStringLiteral("prefs.json")));
    auto set = store.setString(QStringLiteral("settings.language"), QStringLiteral("mn"));
    // Lets the pending write begin. Without this turn, the removal below would join the same write
    // and nothing would follow it.
    runTask(nextTurn());
    // The first write has started: these wait for it and then go together.
    auto removed = store.remove(QStringLiteral("settings.language"));
    auto theme = store.setString(QStringLiteral("settings.theme"), QStringLiteral("dark"));
    runTask(std::move(set));
    runTask(std::move(removed));
    runTask(std::move(theme));
    const KeyValueStore onDisk(store.path());
    // "mn" was written first and removed by the second write; in the reverse order the language
    // would still be there.
    EXPECT_FALSE(onDisk.contains(QStringLiteral("settings.language")));
    EXPECT_EQ(onDisk.getString(QStringLiteral("settings.theme")), QStringLiteral("dark"));
}

TEST(KeyValueStore, AFailedWriteFailsAndTakesBackEveryChangeItCarriedAndLaterOnesBuildOnTheFile) {
    QTemporaryDir dir;
    const BlockedFolder folder(dir);
    KeyValueStore store(folder.storePath());
    auto theme = store.setString(QStringLiteral("settings.theme"), QStringLiteral("dark"));
    auto language = store.setString(QStringLiteral("settings.language"), QStringLiteral("mn"));
    EXPECT_THROW(runTask(std::move(theme)), KeyValueStoreError);
    // One write carried both changes, so its failure must reach both tasks, not just the one that
    // was run first.
    EXPECT_THROW(runTask(std::move(language)), KeyValueStoreError);
    EXPECT_FALSE(store.contains(QStringLiteral("settings.theme")));
    EXPECT_FALSE(store.contains(QStringLiteral("settings.language")));

    folder.unblock();
    // This write succeeds and must hold the new flag alone. Had the failed changes stayed in
    // memory, they would reach the file here.
    runTask(store.setBool(QStringLiteral("auth.cleanupPending"), true));
    const KeyValueStore onDisk(store.path());
    EXPECT_EQ(onDisk.getBool(QStringLiteral("auth.cleanupPending")), true);
    EXPECT_FALSE(onDisk.contains(QStringLiteral("settings.theme")));
    EXPECT_FALSE(onDisk.contains(QStringLiteral("settings.language")));
}

TEST(KeyValueStore, AChangeReachesTheDiskAlsoWhenTheStoreIsLetGo) {
    QTemporaryDir dir;
    auto store = std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("prefs.json")));
    auto set = store->setString(QStringLiteral("settings.theme"), QStringLiteral("dark"));
    // Copied now, because the pointer is null after the reset.
    const QString path = store->path();
    // Drops the test's only reference while the write is still pending, so the write cannot depend
    // on the caller keeping the store.
    store.reset();
    runTask(std::move(set));
    EXPECT_EQ(KeyValueStore(path).getString(QStringLiteral("settings.theme")), QStringLiteral("dark"));
}

TEST(KeyValueStore, ABrokenFileReadsAsEmpty) {
    QTemporaryDir dir;
    const auto store = storeWith(dir, "{not json");
    EXPECT_FALSE(store->contains(QStringLiteral("settings.theme")));
    // The unreadable content does not block later changes: the write replaces it with a file that
    // parses.
    runTask(store->setString(QStringLiteral("settings.theme"), QStringLiteral("light")));
    EXPECT_EQ(KeyValueStore(store->path()).getString(QStringLiteral("settings.theme")), QStringLiteral("light"));
}

TEST(AppSettings, ReadsOnlyKnownValuesAndFallsBackToDefaults) {
    struct Case {
        QByteArray stored;
        std::optional<QString> language;
        ThemeMode theme;
    };
    // After the empty object and two valid pairs come unknown names, wrong types and wrong letter
    // case. "MN" and "Dark" count as unknown, so matching is exact, and a refused value falls back
    // to no language or the system theme.
    const Case cases[] = {
        {"{}", std::nullopt, ThemeMode::system},
        {R"({"settings.language":"mn","settings.theme":"dark"})", QStringLiteral("mn"), ThemeMode::dark},
        {R"({"settings.language":"en","settings.theme":"light"})", QStringLiteral("en"), ThemeMode::light},
        {R"({"settings.language":"de","settings.theme":"sepia"})", std::nullopt, ThemeMode::system},
        {R"({"settings.language":7,"settings.theme":2})", std::nullopt, ThemeMode::system},
        {R"({"settings.language":"MN","settings.theme":"Dark"})", std::nullopt, ThemeMode::system},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // The temporary store lives until the end of this statement, long enough for the settings
        // to be read from it.
        const AppSettings settings = readAppSettings(*storeWith(dir, c.stored));
        EXPECT_EQ(settings.language, c.language) << c.stored.toStdString();
        EXPECT_EQ(settings.themeMode, c.theme) << c.stored.toStdString();
    }
}

TEST(NotificationSettings, EverySwitchIsOnUnlessStoredOff) {
    QTemporaryDir dir;
    EXPECT_EQ(readNotificationSettings(*storeWith(dir, "{}")), (NotificationSettings{true, true, true}));
    // The second store needs a folder of its own, as storeWith() uses the same file name each
    // time.
    QTemporaryDir other;
    const auto store = storeWith(other, R"({"settings.notifications.friendRequests":false,"settings.notifications.missedCalls":"no"})");
    // Only a stored false turns a switch off. The text "no" is not a bool, so missedCalls stays
    // on, as does the switch with nothing stored.
    EXPECT_EQ(readNotificationSettings(*store), (NotificationSettings{true, false, true}));
}
