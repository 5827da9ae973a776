#pragma once

#include "core/util/error.h"

namespace ravolin {

// A failed SQLite call, with SQLite's extended result code and its message.
class DatabaseError : public Error {
public:
    DatabaseError(int code, QString message) : Error(std::move(message)), m_code(code) {}

    QString typeName() const override { return QStringLiteral("DatabaseError"); }
    // SQLite's extended result code (SQLITE_CONSTRAINT_UNIQUE, SQLITE_IOERR_..., ...).
    int code() const { return m_code; }
    // The primary result code (SQLITE_CONSTRAINT, SQLITE_IOERR, ...).
    int primaryCode() const { return m_code & 0xff; }

private:
    int m_code;
};

// A statement on a database that was closed.
class DatabaseClosed : public DatabaseError {
public:
    DatabaseClosed();
    QString typeName() const override { return QStringLiteral("DatabaseClosed"); }
};

// The file's schema version is higher than the one asked for: a newer build wrote it,
// and no step leads back down. The file is left as it was.
class DatabaseVersionTooNew : public DatabaseError {
public:
    DatabaseVersionTooNew(int fileVersion, int wantedVersion);
    QString typeName() const override { return QStringLiteral("DatabaseVersionTooNew"); }
    int fileVersion() const { return m_fileVersion; }
    int wantedVersion() const { return m_wantedVersion; }

private:
    int m_fileVersion;
    int m_wantedVersion;
};

} // namespace ravolin
