/*
 * Finds stale files on a worker, then leaves their removal to deleteTemporaryFiles, so listing and
 * deleting are two separate worker jobs. A file that vanishes in between is reported there as a
 * failed deletion.
 */
#include "features/media/sweep_old_post_videos.h"

#include "core/async/worker_pool.h"
#include "core/util/log.h"
#include "features/media/temporary_files.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

namespace ravolin {

namespace {

// A file unchanged for longer than this was left behind by a post that was never sent.
constexpr std::chrono::hours kMaxAge{24};

QStringList filesChangedBefore(const QString& root, const QDateTime& cutoff) {
    QStringList old;
    // A folder that does not exist yet gives an empty list, for which deleteTemporaryFiles returns
    // at once.
    if (!QFileInfo(root).isDir()) {
        return old;
    }
    for (const QFileInfo& entry : QDir(root).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System)) {
        // The comparison is strict: a file changed exactly 24 hours ago stays.
        if (entry.lastModified() < cutoff) {
            old.append(entry.filePath());
        }
    }
    return old;
}

} // namespace

QCoro::Task<> sweepOldPostVideos(FolderGetter folder, std::shared_ptr<Clock> clock) {
    try {
        const QString root = co_await folder();
        const QDateTime cutoff = clock->now().addSecs(-std::chrono::duration_cast<std::chrono::seconds>(kMaxAge).count());
        const QStringList old = co_await runOnWorker([root, cutoff] { return filesChangedBefore(root, cutoff); });
        co_await deleteTemporaryFiles(old);
    } catch (...) {
        logFailure(QStringLiteral("post videos: old ones not swept"), std::current_exception());
    }
}

} // namespace ravolin
