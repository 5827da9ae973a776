/*
 * Turns values and whole records into readable text. RecordText collects named fields and asks
 * textOf() for each value, and overload resolution picks the form by type. The optional and list
 * forms call textOf() again for what they hold, so a list of records prints each record in full.
 */
#pragma once

#include "core/json/timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravolin {

// The text form of a value inside a record's text form.
inline QString textOf(const QString& value) { return value; }
inline QString textOf(qint64 value) { return QString::number(value); }
inline QString textOf(int value) { return QString::number(value); }
inline QString textOf(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString textOf(const Timestamp& value) { return value.toIsoString(); }
inline QString textOf(const QByteArray& value) { return QString::fromLatin1(value.toBase64()); }
// An enum needs a toString() function in its own namespace, where argument-dependent lookup finds
// it when this template is instantiated.
template <typename Enum>
    requires std::is_enum_v<Enum>
QString textOf(Enum value) {
    return toString(value);
}
// Takes a class that has a const toString() member, so a record can be a field of another record.
template <typename Record>
    requires requires(const Record& r) { r.toString(); }
QString textOf(const Record& value) {
    return value.toString();
}
template <typename T>
QString textOf(const std::optional<T>& value) {
    return value ? textOf(*value) : QStringLiteral("null");
}
template <typename T>
QString textOf(const QList<T>& values) {
    QStringList parts;
    for (const T& value : values) {
        parts << textOf(value);
    }
    // An empty list gives "[]", and a list of 1 and 2 gives "[1, 2]".
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// Builds a record's text form: the class name and its fields in parentheses,
// "ChatPeer(id: 5, displayName: null, ...)", for logs and test output.
class RecordText {
public:
    explicit RecordText(QLatin1StringView className) : m_text(className) { m_text += u'('; }

    template <typename T>
    RecordText& field(QLatin1StringView name, const T& value) {
        // The count is read before it is raised: the first field sees 0 and gets no comma, the
        // later ones do.
        if (m_fields++ > 0) {
            m_text += QStringLiteral(", ");
        }
        m_text += name;
        m_text += QStringLiteral(": ");
        m_text += textOf(value);
        return *this;
    }

    // The closing parenthesis goes on the returned copy, not on m_text, so fields can still be
    // added after a call.
    QString text() const { return m_text + u')'; }

private:
    QString m_text;
    int m_fields = 0;
};

} // namespace ravolin
