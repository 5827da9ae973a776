/*
 * Names, finds and deletes the per-user SQLite chat databases. File listing and folder removal run
 * on the worker pool, while each database is deleted through the DatabaseFactory. Deletion first
 * reduces each file name to its database, then decides by that name.
 */
#include "features/chat/data/chat_database_factory.h"

#include "core/async/worker_pool.h"
#include "core/settings/settings_providers.h"
#include "core/util/set_aside.h"
#include "core/util/standard_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace ravolin {

using namespace Qt::StringLiterals;

ChatDatabaseFactory createChatDatabaseFactory() {
    return ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), desktopDatabasesFolder};
}

QCoro::Task<QString> desktopDatabasesFolder() {
    return creatingFolderGetter(applicationSupportFolder, u"databases"_s)();
}

QString chatDatabaseFileName(qint64 userId) {
    return "chat_"_L1 + QString::number(userId) + ".db"_L1;
}

// The anchors demand the whole name: "chat_42.db" matches, "chat_42.db-wal" and "chat_.db" do not.
bool isChatDatabaseFileName(const QString& baseName) {
    static const QRegularExpression kPattern(u"^chat_\\d+\\.db$"_s);
    return kPattern.match(baseName).hasMatch();
}

QCoro::Task<> deleteChatDatabases(ChatDatabaseFactory holder, std::optional<QString> keep) {
    const QString folder = co_await holder.databasesFolder();
    // The names are a snapshot taken before the first deletion, so removing files doesn't disturb
    // the loop.
    const QStringList names = co_await runOnWorker(
        [folder] { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); });
    const QDir dir(folder);
    QSet<QString> deleted;
    for (const QString& name : names) {
        // A journal file counts as its database's, also when the database itself is gone,
        // and a file put aside as the chat database it was.
        const QString database = DatabaseFactory::databaseNameOf(name);
        const QString chatDatabase = setAsideFrom(database).value_or(database);
        // With no keep the comparison is false for each name, so no chat database is spared. The
        // set holds database names, not file names: a database and its journal lead to one
        // deleteDatabase call.
        if (!isChatDatabaseFileName(chatDatabase) || chatDatabase == keep || deleted.contains(database)) {
            continue;
        }
        deleted.insert(database);
        co_await holder.factory->deleteDatabase(dir.filePath(database));
    }
}

QCoro::Task<> deleteFolderIfPresent(FolderGetter folder) {
    const QString path = co_await folder();
    co_await runOnWorker([path] {
        QDir dir(path);
        // Throwing on the worker hands the failure to the awaiting caller; an absent folder counts
        // as done.
        if (dir.exists() && !dir.removeRecursively()) {
            throw FileSystemError(u"folder not deleted"_s);
        }
    });
}

} // namespace ravolin
