/*
 * Checks what happens when a preferences file, or the place it should be in, is damaged.
 * KeyValueStore::open moves content it cannot use to a neighbouring name and starts empty, the
 * next change writes a new file under the old name, and deleteSetAsideFiles() clears away what was
 * moved. A folder that cannot be read makes the opening fail instead. The last test turns to
 * numbers that parse but do not fit an integer.
 */
#include "core/async/run_task.h"
#include "core/settings/key_value_store.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// The folder is deleted together with this object, so a case that declares its own starts with no
// files.
struct PreferencesFolder {
    QString path(const QString& name = QStringLiteral("preferences.json")) const { return dir.filePath(name); }
    // Replaces existing content. The file is closed when the method returns, so the bytes are on
    // disk before a store opens it.
    void write(const QByteArray& content, const QString& name = QStringLiteral("preferences.json")) const {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Directories are left out and the names are sorted, so a test can compare the complete list.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};

} // namespace

TEST(DamagedPreferences, AFileThatDoesNotReadIsSetAsideAndTheStoreStartsAfresh) {
    // A text cut off halfway, valid JSON that is no object, and bytes that are not JSON. The last
    // needs its explicit length: read as a C string it would end at its leading zero byte.
    const QByteArray cases[] = {
        QByteArrayLiteral("{\"settings.theme\": \"da"),
        QByteArrayLiteral("[1, 2]"),
        QByteArray("\x00\xff\x13\x37", 4),
    };
    for (const QByteArray& content : cases) {
        PreferencesFolder folder;
        folder.write(content);
        test::LogCapture log;
        const auto store = runTask(KeyValueStore::open(folder.path()));
        EXPECT_TRUE(store->damagedFileSetAside()) << content.toStdString();
        EXPECT_FALSE(store->contains(QStringLiteral("settings.theme")));
        EXPECT_TRUE(log.contains(QStringLiteral("preferences: damaged file set aside, starting afresh")));
        // Kept as it was, beside a fresh file.
        EXPECT_EQ(folder.files(), QStringList{QStringLiteral("preferences.json.damaged.aside")});
        EXPECT_EQ(folder.read(QStringLiteral("preferences.json.damaged.aside")), content);
        // Opening alone created no new preferences.json; this first change does, and the file then
        // holds just this key.
        runTask(store->setBool(QStringLiteral("auth.cleanupPending"), true));
        EXPECT_EQ(folder.read(QStringLiteral("preferences.json")), QByteArrayLiteral("{\"auth.cleanupPending\":true}"));
    }

    // Something there that is no file at all.
    PreferencesFolder folder;
    // Makes preferences.json a directory with a subdirectory, so the check below can tell that it
    // was moved with its contents.
    QDir(folder.dir.path()).mkpath(QStringLiteral("preferences.json/inside"));
    const auto store = runTask(KeyValueStore::open(folder.path()));
    EXPECT_TRUE(store->damagedFileSetAside());
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("preferences.json.damaged.aside/inside"))));

    // A file that reads is no case for it.
    PreferencesFolder sound;
    sound.write(QByteArrayLiteral("{\"settings.theme\":\"dark\"}"));
    EXPECT_FALSE(runTask(KeyValueStore::open(sound.path()))->damagedFileSetAside());
    EXPECT_EQ(sound.files(), QStringList{QStringLiteral("preferences.json")});
}

TEST(DamagedPreferences, AFolderThatCannotBeReadStillEndsTheOpening) {
    // A plain file where the folder should be.
    PreferencesFolder folder;
    folder.write(QByteArrayLiteral("x"), QStringLiteral("settings"));
    EXPECT_THROW(runTask(KeyValueStore::open(folder.path(QStringLiteral("settings/preferences.json")))), KeyValueStoreError);
}

TEST(DamagedPreferences, TheFilesSetAsideGoWhenAskedAndNothingElse) {
    PreferencesFolder folder;
    folder.write(QByteArrayLiteral("broken"));
    // Opening moves the broken file to preferences.json.damaged.aside, the first of the two files
    // to be deleted later.
    const auto store = runTask(KeyValueStore::open(folder.path()));
    folder.write(QByteArrayLiteral("older"), QStringLiteral("preferences.json.damaged.aside2"));
    // This name and the next end like a set-aside file but start with another file's name, so they
    // must stay.
    folder.write(QByteArrayLiteral("x"), QStringLiteral("chat_7.db.damaged.aside"));
    folder.write(QByteArrayLiteral("x"), QStringLiteral("other.json.damaged.aside"));
    // Creates the live file, so the test can see that the deletion spares it.
    runTask(store->setBool(QStringLiteral("auth.cleanupPending"), true));

    runTask(store->deleteSetAsideFiles());
    // Of the five files present before the call, three are left.
    EXPECT_EQ(folder.files(), (QStringList{QStringLiteral("chat_7.db.damaged.aside"), QStringLiteral("other.json.damaged.aside"),
                                           QStringLiteral("preferences.json")}));
}

TEST(DamagedPreferences, ANumberOutsideTheIntegerRangeReadsAsNoInteger) {
    PreferencesFolder folder;
    folder.write(QByteArrayLiteral("{\"huge\": 1e300, \"tiny\": -1e19, \"edge\": 9223372036854775807, \"fine\": -42, \"half\": 2.5}"));
    const KeyValueStore store(folder.path());
    EXPECT_EQ(store.getInt(QStringLiteral("huge")), std::nullopt);
    // -1e19 lies below the smallest 64-bit integer, about -9.22e18.
    EXPECT_EQ(store.getInt(QStringLiteral("tiny")), std::nullopt);
    // 2^63 once it is a double: one past the largest integer.
    EXPECT_EQ(store.getInt(QStringLiteral("edge")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("fine")), -42);
    // A fraction is refused, not cut to 2.
    EXPECT_EQ(store.getInt(QStringLiteral("half")), std::nullopt);
}
