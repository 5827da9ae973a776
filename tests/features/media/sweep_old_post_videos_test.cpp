/*
 * Puts files of chosen ages into a video folder, runs sweepOldPostVideos on a fake clock and
 * checks which files are left. Files directly in the folder go once they have been unchanged for a
 * day, while subfolders are left alone. A missing folder is passed over silently, and a failing
 * folder lookup is logged instead of thrown.
 */
#include "core/async/run_task.h"
#include "core/util/standard_folders.h"
#include "features/media/sweep_old_post_videos.h"
#include "media_fixtures.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class SweepOldPostVideosTest : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(u"post_videos"_s); }
    QString file(const QString& relative, double hoursAgo) const {
        const QString path = QDir(folder()).filePath(relative);
        EXPECT_TRUE(writeFile(path, "video"));
        // The file is opened again because Qt sets times on an open file. This comes after the
        // writing, which would otherwise reset the time.
        QFile opened(path);
        EXPECT_TRUE(opened.open(QIODevice::ReadWrite));
        EXPECT_TRUE(opened.setFileTime(time->now().addSecs(qint64(-hoursAgo * 3600)), QFileDevice::FileModificationTime));
        return path;
    }
    void sweep() {
        const QString root = folder();
        runTask(sweepOldPostVideos(fixedFolderGetter(root), time));
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
};

} // namespace

TEST_F(SweepOldPostVideosTest, DeletesFilesUnchangedForADayAndNothingBelowIt) {
    // The ages of 25 and 23 hours lie on either side of the one-day limit.
    const QString old = file(u"old.mp4"_s, 25);
    const QString recent = file(u"recent.mp4"_s, 23);
    // Qt's folder listings leave out names starting with a dot on Unix unless hidden files are
    // asked for, so this file checks that the sweep sees them.
    const QString oldThumb = file(u".hidden.jpg"_s, 48);
    // At 100 hours it is well past the limit, so only its place in a subfolder saves it.
    const QString nested = file(u"drafts/old.mp4"_s, 100);

    sweep();

    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo::exists(oldThumb));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(nested));
}

TEST_F(SweepOldPostVideosTest, NeverFailsAndLogsWhatStoppedIt) {
    LogCapture log;
    // No folder yet: nothing to sweep.
    sweep();
    // The lambda has no co_ keyword and so throws as it is called, not when its task is awaited.
    runTask(sweepOldPostVideos([]() -> QCoro::Task<QString> { throw FolderError(u"no cache folder"_s); }, time));
    EXPECT_EQ(log.lines(), QStringList{u"post videos: old ones not swept (FolderError)"_s});
}
