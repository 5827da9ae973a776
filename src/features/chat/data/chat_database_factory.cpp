#include "features/chat/data/chat_database_factory.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace ravolin {

using namespace Qt::StringLiterals;

ChatDatabaseFactory createChatDatabaseFactory() {
    return ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), desktopDatabasesFolder};
}

QCoro::Task<QString> desktopDatabasesFolder() {
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"databases"_s);
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(u"databases folder not created"_s);
    }
    co_return folder;
}

QString chatDatabaseFileName(qint64 userId) {
    return "chat_"_L1 + QString::number(userId) + ".db"_L1;
}

bool isChatDatabaseFileName(const QString& baseName) {
    static const QRegularExpression kPattern(u"^chat_\\d+\\.db$"_s);
    return kPattern.match(baseName).hasMatch();
}

QCoro::Task<> deleteChatDatabases(ChatDatabaseFactory holder, std::optional<QString> keep) {
    const QString folder = co_await holder.databasesFolder();
    const QDir dir(folder);
    if (!dir.exists()) {
        co_return;
    }
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!isChatDatabaseFileName(name) || name == keep) {
            continue;
        }
        co_await holder.factory->deleteDatabase(dir.filePath(name));
    }
}

QCoro::Task<> deleteFolderIfPresent(AsyncFolderGetter folder) {
    QDir dir(co_await folder());
    if (dir.exists() && !dir.removeRecursively()) {
        throw FileSystemError(u"folder not deleted"_s);
    }
}

} // namespace ravolin
