#pragma once

#include "core/async/completer.h"
#include "core/db/database.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>

namespace ravolin {

// Opens, moves and deletes SQLite database files. One instance of a path is open at a
// time: opening a path that is open (or opening) answers the same database. A database
// let go closes its file on its worker afterwards; until it has, no factory of the
// process opens, moves or deletes that file. Moving and deleting run on the worker pool.
class DatabaseFactory {
public:
    QCoro::Task<std::shared_ptr<Database>> openDatabase(QString path, DatabaseSchema schema);

    // Deletes the file with its journal files; closes it first when it is open here.
    QCoro::Task<> deleteDatabase(QString path);
    // Renames the file with its journal files; closes it first when it is open here.
    // Fails (and moves nothing) when the target exists.
    QCoro::Task<> moveDatabase(QString from, QString to);

    // The name of the database a file of its folder belongs to: the name itself, or the
    // database's whose journal file it is ("chat_7.db" for "chat_7.db-wal").
    static QString databaseNameOf(const QString& fileName);

private:
    QCoro::Task<> closeIfOpen(const QString& path);

    QHash<QString, std::weak_ptr<Database>> m_open;
    QHash<QString, SharedFuture<std::shared_ptr<Database>>> m_opening;
};

} // namespace ravolin
