#pragma once

#include "core/settings/settings_providers.h"

#include "core/db/database_factory.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// Where the chat databases live and what opens and deletes them.
struct ChatDatabaseFactory {
    std::shared_ptr<DatabaseFactory> factory;
    FolderGetter databasesFolder;
};

// The desktop's: SQLite files in "databases" under the application-support folder.
ChatDatabaseFactory createChatDatabaseFactory();

// What opens the chat databases. The build has no factory of its own: start-up puts the
// desktop's in place, so reading it without one is a start-up error.
inline const Provider<ChatDatabaseFactory> chatDatabaseFactoryProvider{
    [](Ref&) -> ChatDatabaseFactory { throw StateError(QStringLiteral("no database factory was set up")); },
    "chatDatabaseFactoryProvider"};
// The "databases" folder under the application-support folder, created (with its
// parents) on the worker pool whenever it is missing.
QCoro::Task<QString> desktopDatabasesFolder();

// "chat_" + the user id + ".db".
QString chatDatabaseFileName(qint64 userId);
// Whether a file's base name is that of a chat database: ^chat_\d+\.db$.
bool isChatDatabaseFileName(const QString& baseName);

// Deletes every chat database of the databases folder except the file named keep, with
// their journal files (also those whose database is gone) and the files put aside from
// them (those of keep stay too); does nothing when the folder does not exist. The first
// failure ends the walk.
QCoro::Task<> deleteChatDatabases(ChatDatabaseFactory holder, std::optional<QString> keep = std::nullopt);
// Deletes the folder with everything in it, when it exists.
QCoro::Task<> deleteFolderIfPresent(FolderGetter folder);

} // namespace ravolin
