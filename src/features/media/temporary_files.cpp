/*
 * Removes files on a worker, which only counts the failures; the coroutine logs them once the job
 * is back, one entry per failed file and without its path.
 */
#include "features/media/temporary_files.h"

#include "core/async/worker_pool.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QFile>
#include <QFileInfo>

namespace ravolin {

QCoro::Task<> deleteTemporaryFiles(QStringList paths) {
    if (paths.isEmpty()) {
        co_return;
    }
    const int failed = co_await runOnWorker([paths] {
        int count = 0;
        for (const QString& path : paths) {
            if (!QFile::remove(path)) {
                ++count;
            }
        }
        return count;
    });
    for (int i = 0; i < failed; ++i) {
        logFailure(QStringLiteral("media: could not delete a temporary photo"),
                   std::make_exception_ptr(FileSystemError(QStringLiteral("temporary file not deleted"))));
    }
}

QCoro::Task<> deleteFileIfExists(QString path) {
    if (path.isEmpty()) {
        co_return;
    }
    // Checking first keeps an absent file from being logged as a failed deletion, which
    // QFile::remove would report.
    const bool exists = co_await runOnWorker([path] { return QFileInfo::exists(path); });
    if (exists) {
        co_await deleteTemporaryFiles({path});
    }
}

} // namespace ravolin
