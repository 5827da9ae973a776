#pragma once

#include "core/json/timestamp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <optional>

namespace ravolin {

// Strict reads of one JSON object's keys. "Required" fails (FormatError) on a missing
// key, a null or a value of another type; "optional" gives none for a missing key or a
// null and fails on a value of another type. Numbers are read as integers by
// truncation toward zero.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const QJsonObject& object) : m_object(object) {}

    const QJsonObject& object() const { return m_object; }
    QJsonValue value(QLatin1StringView key) const { return m_object.value(key); }
    bool contains(QLatin1StringView key) const { return m_object.contains(key); }

    qint64 requiredInt(QLatin1StringView key) const;
    std::optional<qint64> optionalInt(QLatin1StringView key) const;
    QString requiredString(QLatin1StringView key) const;
    std::optional<QString> optionalString(QLatin1StringView key) const;
    // Absent or null gives false.
    bool flag(QLatin1StringView key) const;
    QJsonObject requiredObject(QLatin1StringView key) const;
    std::optional<QJsonObject> optionalObject(QLatin1StringView key) const;
    // Absent or null gives an empty list.
    QJsonArray listOrEmpty(QLatin1StringView key) const;
    Timestamp requiredTime(QLatin1StringView key) const;
    std::optional<Timestamp> optionalTime(QLatin1StringView key) const;

    // A string value, or none for anything else (for enum keys, which never fail).
    std::optional<QString> stringOrNone(QLatin1StringView key) const;

private:
    QJsonObject m_object;
};

// An element or a value read the same strict way; what names the key in the error.
qint64 jsonToInt(const QJsonValue& value, QLatin1StringView what);
QJsonObject jsonToObject(const QJsonValue& value, QLatin1StringView what);
Timestamp parseTime(const QString& text, QLatin1StringView what);

// Parses a whole text as JSON; fails with FormatError on invalid JSON.
QJsonValue parseJsonText(const QString& text);
QJsonValue parseJsonUtf8(const QByteArray& utf8);
// Parses a text that must hold a JSON object.
QJsonObject parseJsonObjectText(const QString& text, QLatin1StringView what);

} // namespace ravolin
