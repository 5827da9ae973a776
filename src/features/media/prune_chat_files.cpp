/*
 * Prunes the subfolders of one root in two passes, first by age and then by total size. The
 * coroutine looks up the root and works out the cutoff, then hands copies of both to a worker,
 * where each direct subfolder is measured once and goes or stays as a whole. A failed removal
 * throws, which skips the remaining folders and ends in the single catch that logs.
 */
#include "features/media/prune_chat_files.h"

#include "core/async/worker_pool.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <vector>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The most bytes the received files may hold together once pruned.
constexpr qint64 kMaxTotalBytes = 524'288'000;
// An attachment folder whose newest file is older than this is deleted.
constexpr std::chrono::hours kMaxAge{24 * 30};

struct AttachmentFolder {
    QString path;
    qint64 bytes = 0;
    QDateTime newest;
};

// Sizes and times of every file below path, from file status only; links are neither
// followed nor counted.
AttachmentFolder measure(const QString& path) {
    // Starting at 1970 means a folder without any files counts as older than the cutoff and is
    // deleted.
    AttachmentFolder folder{path, 0, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)};
    QDirIterator files(path, QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QFileInfo info = files.fileInfo();
        folder.bytes += info.size();
        folder.newest = std::max(folder.newest, info.lastModified());
    }
    return folder;
}

// removeRecursively keeps going past an entry it cannot delete, so part of the folder may be gone
// when this throws.
void removeFolder(const QString& path) {
    if (!QDir(path).removeRecursively()) {
        throw FileSystemError(u"received-files folder not deleted"_s);
    }
}

void prune(const QString& root, const QDateTime& cutoff) {
    if (!QFileInfo(root).isDir()) {
        return;
    }
    std::vector<AttachmentFolder> kept;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        AttachmentFolder folder = measure(entry.filePath());
        if (folder.newest < cutoff) {
            removeFolder(folder.path);
        } else {
            kept.push_back(std::move(folder));
        }
    }
    qint64 total = 0;
    for (const AttachmentFolder& folder : kept) {
        total += folder.bytes;
    }
    // Oldest first: with 300,000,000, 200,000,000 and 100,000,000 bytes kept, the total of
    // 600,000,000 is over the limit, so the first goes and the loop stops at 300,000,000.
    std::sort(kept.begin(), kept.end(), [](const AttachmentFolder& a, const AttachmentFolder& b) { return a.newest < b.newest; });
    for (const AttachmentFolder& folder : kept) {
        if (total <= kMaxTotalBytes) {
            break;
        }
        removeFolder(folder.path);
        total -= folder.bytes;
    }
}

} // namespace

QCoro::Task<> pruneChatFiles(FolderGetter folder, std::shared_ptr<Clock> clock) {
    try {
        const QString root = co_await folder();
        const QDateTime cutoff = clock->now().addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count());
        co_await runOnWorker([root, cutoff] { prune(root, cutoff); });
    } catch (...) {
        logFailure(u"chat files not pruned"_s, std::current_exception());
    }
}

} // namespace ravolin
