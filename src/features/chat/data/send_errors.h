#pragma once

#include "core/util/error.h"

namespace ravolin {

// A message whose text is over 4000 code points, or whose "send" frame would be over
// 16,384 bytes.
class MessageTooLong : public Error {
public:
    MessageTooLong() : Error(QStringLiteral("the message is too long")) {}
    QString typeName() const override { return QStringLiteral("MessageTooLong"); }
};

// An argument that the operation refuses: its name, the value that was refused (a
// count), and why.
class ArgumentError : public Error {
public:
    ArgumentError(QString name, qint64 value, QString reason)
        : Error(std::move(reason)), m_name(std::move(name)), m_value(value) {}
    QString typeName() const override { return QStringLiteral("ArgumentError"); }
    const QString& name() const { return m_name; }
    qint64 value() const { return m_value; }

private:
    QString m_name;
    qint64 m_value;
};

} // namespace ravolin
