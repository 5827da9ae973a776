/*
 * Gives two failures that no SQLite call reports a fixed result code and message, so that a
 * handler of DatabaseError catches them too.
 */
#include "core/db/database_error.h"

#include <sqlite3.h>

namespace ravolin {

DatabaseClosed::DatabaseClosed() : DatabaseError(SQLITE_MISUSE, QStringLiteral("database is closed")) {}

DatabaseVersionTooNew::DatabaseVersionTooNew(int fileVersion, int wantedVersion)
    : DatabaseError(SQLITE_CANTOPEN,
                    QStringLiteral("database version %1 is newer than %2").arg(fileVersion).arg(wantedVersion)),
      m_fileVersion(fileVersion),
      m_wantedVersion(wantedVersion) {}

} // namespace ravolin
