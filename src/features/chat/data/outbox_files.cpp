#include "features/chat/data/outbox_files.h"

#include "core/async/worker_pool.h"
#include "features/chat/data/chat_database_factory.h"

#include <QDir>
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

QCoro::Task<> deleteOutboxFiles(FolderGetter outboxFolder, QStringList paths) {
    const QString folder = co_await outboxFolder();
    co_await runOnWorker([folder = std::move(folder), paths = std::move(paths)] {
        const QString root = QDir::cleanPath(QDir(folder).absolutePath());
        for (const QString& path : paths) {
            const QFileInfo file(QDir::cleanPath(QDir(folder).absoluteFilePath(path)));
            // Only what lies inside the outbox goes, whatever the stored text says.
            if (root.isEmpty() || !file.absoluteFilePath().startsWith(root + QLatin1Char('/'))) {
                continue;
            }
            if (file.exists() && !QFile::remove(file.absoluteFilePath())) {
                throw FileSystemError(QStringLiteral("an outbox file could not be deleted"));
            }
        }
    });
}

} // namespace ravolin
