/*
 * Works on the prepared files of messages waiting in the outbox: lists their paths, describes them
 * as upload sources, checks that they are unchanged, and touches or deletes them. Touching and
 * deleting first await the outbox folder, then run on a worker and skip paths that do not lie
 * inside it. The check runs directly on the caller's thread.
 */
#include "features/chat/data/outbox_files.h"

#include "core/async/worker_pool.h"
#include "core/util/contained_path.h"
#include "features/chat/data/chat_database_factory.h"

#include <QFile>
#include <QFileInfo>

namespace ravolin {

QStringList outboxFilePaths(const ChatMessage& message) {
    QStringList paths;
    for (const OutboxMedia& item : message.outboxMedia) {
        paths << item.file.path;
        if (item.file.thumbPath) {
            paths << *item.file.thumbPath;
        }
    }
    return paths;
}

// Without a thumbnail this gives an empty path and size 0, so callers look at thumbPath first, as
// preparedFilesIntact does.
UploadSource thumbnailUploadSource(const PreparedAttachment& file) {
    UploadSource source;
    source.kind = wireName(ChatMediaKind::image);
    source.path = file.thumbPath.value_or(QString());
    source.mime = QStringLiteral("image/jpeg");
    source.size = file.thumbSize.value_or(0);
    source.width = file.thumbWidth;
    source.height = file.thumbHeight;
    return source;
}

UploadSource fileUploadSource(const PreparedAttachment& file) {
    return UploadSource{wireName(file.kind), file.path,       file.mime, file.size,    file.width,
                        file.height,         file.durationMs, file.name, file.waveform};
}

// A part that already has its id is not checked: with mediaId set and thumbId missing, only the
// thumbnail is compared. A message without media counts as intact.
bool preparedFilesIntact(const ChatMessage& message) {
    for (const OutboxMedia& item : message.outboxMedia) {
        if (item.file.thumbPath && !item.thumbId && !preparedFileUnchanged(thumbnailUploadSource(item.file))) {
            return false;
        }
        if (!item.mediaId && !preparedFileUnchanged(fileUploadSource(item.file))) {
            return false;
        }
    }
    return true;
}

QCoro::Task<> touchOutboxFiles(FolderGetter outboxFolder, QStringList paths, QDateTime now) {
    const QString folder = co_await outboxFolder();
    // The lambda owns its folder and paths, since it runs on another thread.
    co_await runOnWorker([folder, paths = std::move(paths), now] {
        for (const QString& path : paths) {
            const std::optional<QString> inside = resolveInside(folder, path);
            // A link is skipped because opening it would follow it and change the time of its
            // target.
            if (!inside || QFileInfo(*inside).isSymLink()) {
                continue;
            }
            QFile handle(*inside);
            // setFileTime needs an open file, and ReadOnly neither creates a missing one nor
            // empties an existing one. A file that does not open is passed over.
            if (handle.open(QIODevice::ReadOnly)) {
                handle.setFileTime(now, QFileDevice::FileModificationTime);
            }
        }
    });
}

QCoro::Task<> deleteOutboxFiles(FolderGetter outboxFolder, QStringList paths) {
    const QString folder = co_await outboxFolder();
    co_await runOnWorker([folder = std::move(folder), paths = std::move(paths)] {
        for (const QString& path : paths) {
            try {
                // Only a file that really lies inside the outbox goes, whatever the stored
                // text says and wherever a link in it points.
                removeInside(folder, path, Removal::fileOnly);
            } catch (const PathOutsideFolder&) {
                // One path outside the folder does not stop the rest; an exception of another type
                // would end the loop.
                continue;
            }
        }
    });
}

} // namespace ravolin
