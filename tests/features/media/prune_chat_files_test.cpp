/*
 * Builds a folder of received files with chosen sizes and ages, runs pruneChatFiles on it and
 * looks at which subfolders are left. Two rules are covered: a folder goes when its newest file is
 * more than 30 days old, and the oldest folders go while the total is above 500 MiB. File ages are
 * counted back from the same fake clock that the pruning reads, so tests can sit exactly on a
 * limit. Failures must end up in the log, not with the caller.
 */
#include "core/async/run_task.h"
#include "core/util/standard_folders.h"
#include "features/media/prune_chat_files.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A received-files folder in a temporary folder, with files of chosen sizes and ages
// (sparse: a large size costs no disk).
class PruneChatFilesTest : public ::testing::Test {
protected:
    // The fixture does not create this folder. Writing a file or link below it does, so a test
    // that does neither prunes a missing folder.
    QString root() const { return dir.filePath(QStringLiteral("chat_files")); }
    QString inRoot(const QString& relative) const { return QDir(root()).filePath(relative); }
    // These paths lie beside the pruned folder, so a link target that disappears was reached
    // through its link.
    QString outside(const QString& relative) const { return dir.filePath(QStringLiteral("elsewhere/") + relative); }
    // The milliseconds are computed as a double and held in 64 bits, since 30 days are
    // 2,592,000,000 ms, too many for a 32-bit int.
    QDateTime daysAgo(double days) const { return time->now().addMSecs(-qint64(days * 24 * 3600 * 1000)); }

    static void writeFile(const QString& path, qint64 size, const QDateTime& modified) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        // The time is set last, because resizing the file would move it to the present. Qt needs
        // the file open for this.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    static void link(const QString& target, const QString& path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QFile::link(target, path));
    }

    void prune() {
        const QString folder = root();
        runTask(pruneChatFiles([folder]() -> QCoro::Task<QString> { co_return folder; }, time));
    }
    // Links are left out and the names come sorted, so expected lists must be in name order too.
    QStringList attachmentFolders() const {
        return QDir(root()).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
};

} // namespace

TEST_F(PruneChatFilesTest, DeletesFoldersUnchangedFor30DaysAndTouchesNothingElse) {
    writeFile(inRoot(QStringLiteral("old/photo.jpg")), 10, daysAgo(31));
    writeFile(inRoot(QStringLiteral("recent/photo.jpg")), 10, daysAgo(29));
    // Exactly 30 days is not yet too old: this folder stays, while the one of 31 days goes.
    writeFile(inRoot(QStringLiteral("atCutoff/photo.jpg")), 10, daysAgo(30));
    // A folder without files has nothing recent to keep it, so it is expected to go as well.
    ASSERT_TRUE(QDir().mkpath(inRoot(QStringLiteral("empty"))));
    // The newest file anywhere below a folder decides.
    writeFile(inRoot(QStringLiteral("nested/old.pdf")), 10, daysAgo(40));
    writeFile(inRoot(QStringLiteral("nested/a/b/new.pdf.part")), 10, daysAgo(1));
    // Links are neither followed nor counted: a link to a recent file keeps nothing, and
    // deleting its folder leaves its target.
    writeFile(outside(QStringLiteral("recent.jpg")), 10, daysAgo(1));
    // The only real file here is 40 days old, so the folder goes although the link beside it leads
    // to a file of one day.
    writeFile(inRoot(QStringLiteral("linked/old.jpg")), 10, daysAgo(40));
    link(outside(QStringLiteral("recent.jpg")), inRoot(QStringLiteral("linked/recent.jpg")));
    // A link to a folder is no attachment folder, and files lying in the root stay.
    writeFile(outside(QStringLiteral("folder/ancient.jpg")), 10, daysAgo(400));
    link(outside(QStringLiteral("folder")), inRoot(QStringLiteral("folderLink")));
    writeFile(inRoot(QStringLiteral("loose.bin")), 10, daysAgo(400));

    prune();

    EXPECT_EQ(attachmentFolders(), (QStringList{QStringLiteral("atCutoff"), QStringLiteral("nested"), QStringLiteral("recent")}));
    // isSymLink looks at the link itself, whereas exists would follow it and answer for the
    // target.
    EXPECT_TRUE(QFileInfo(inRoot(QStringLiteral("folderLink"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(inRoot(QStringLiteral("loose.bin"))));
    EXPECT_TRUE(QFileInfo::exists(outside(QStringLiteral("recent.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(outside(QStringLiteral("folder/ancient.jpg"))));
}

TEST_F(PruneChatFilesTest, AboveFiveHundredMiBDeletesTheOldestFoldersFirst) {
    struct Case {
        const char* name;
        QList<qint64> sizes; // oldest first
        QStringList left;
    };
    // Folders go until the total is at most 500 MiB. In the first row 600 MiB drops to 300 without
    // f0. In the third, removing the single byte of f0 reaches the limit exactly, so the larger
    // folders stay. In the last, 800 falls to 600 and then 400, which takes two deletions.
    const Case cases[] = {
        {"600 MiB", {300 * kMiB, 200 * kMiB, 100 * kMiB}, {QStringLiteral("f1"), QStringLiteral("f2")}},
        {"exactly 500 MiB", {300 * kMiB, 200 * kMiB}, {QStringLiteral("f0"), QStringLiteral("f1")}},
        {"one byte more", {1, 300 * kMiB, 200 * kMiB}, {QStringLiteral("f1"), QStringLiteral("f2")}},
        {"two oldest", {200 * kMiB, 200 * kMiB, 200 * kMiB, 200 * kMiB}, {QStringLiteral("f2"), QStringLiteral("f3")}},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left. In the first round the folder does not exist yet,
        // which QDir also reports as success.
        ASSERT_TRUE(QDir(root()).removeRecursively());
        for (qsizetype i = 0; i < c.sizes.size(); ++i) {
            // Split over two files: sizes add up across a folder.
            const QString folder = QStringLiteral("f%1/").arg(i);
            // This file sets the folder's age: 10 days for f0, 9 for f1 and so on. The other file
            // is 20 days old in every folder, so ordering by the oldest file would make them all
            // equal.
            writeFile(inRoot(folder + QStringLiteral("a")), c.sizes[i] / 2, daysAgo(10 - double(i)));
            // The second file takes the remainder, so an odd size is not rounded down: a size of 1
            // becomes 0 and 1.
            writeFile(inRoot(folder + QStringLiteral("b")), c.sizes[i] - c.sizes[i] / 2, daysAgo(20));
        }
        prune();
        EXPECT_EQ(attachmentFolders(), c.left) << c.name;
    }
}

TEST_F(PruneChatFilesTest, NeverFailsAndLogsWhatStoppedIt) {
    LogCapture log;
    // Without a co_ keyword this lambda is an ordinary function, so it throws when called, before
    // there is a task to await. The call itself has to be covered by the error handling.
    runTask(pruneChatFiles([]() -> QCoro::Task<QString> { throw FolderError(QStringLiteral("no cache folder")); }, time));
    // A folder that is not there is nothing to prune.
    prune();
    // The single line belongs to the failing getter, so the missing folder was passed over
    // silently. The line names the error's type and leaves out its message.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("chat files not pruned (FolderError)")});
}
