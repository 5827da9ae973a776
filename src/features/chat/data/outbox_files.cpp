#include "features/chat/data/outbox_files.h"

#include "core/async/worker_pool.h"
#include "core/util/contained_path.h"
#include "features/chat/data/chat_database_factory.h"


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

QCoro::Task<> deleteOutboxFiles(FolderGetter outboxFolder, QStringList paths) {
    const QString folder = co_await outboxFolder();
    co_await runOnWorker([folder = std::move(folder), paths = std::move(paths)] {
        for (const QString& path : paths) {
            try {
                // Only a file that really lies inside the outbox goes, whatever the stored
                // text says and wherever a link in it points.
                removeInside(folder, path, Removal::fileOnly);
            } catch (const PathOutsideFolder&) {
                continue;
            }
        }
    });
}

} // namespace ravolin
