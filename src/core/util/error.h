#pragma once

#include "core/util/export.h"

#include <QString>
#include <exception>
#include <stdexcept>

namespace ravolin {

// Base of the app's own failure types. Log lines name a failure by its type only,
// never by its content, so a failure that carries a token cannot leak it.
class Error : public std::exception {
public:
    explicit Error(QString message = {}) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    virtual QString typeName() const = 0;
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A programming or start-up error: a state the code must never reach.
class StateError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("StateError"); }
};

// A JSON text or record that does not read: bad syntax, a missing or mistyped key, a
// time that does not parse. The message names the key, never the value.
class FormatError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("FormatError"); }
};

// A file or folder that could not be read, written, moved or deleted.
class FileSystemError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("FileSystemError"); }
};

class UnsupportedError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("UnsupportedError"); }
};

// The type name of a caught failure, for the "(" + type + ")" of a log line.
RAVOLIN_EXPORT QString errorTypeName(const std::exception_ptr& error);

// The message of a caught failure, for callers that show it (never for logs).
RAVOLIN_EXPORT QString errorMessageOf(const std::exception_ptr& error);

} // namespace ravolin
