#include "core/json/json_object_reader.h"

#include "core/json/format_error.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace ravolin {

namespace {

[[noreturn]] void fail(QLatin1StringView what, const char* problem) {
    throw FormatError(QString::fromLatin1(problem) + QLatin1StringView(": ") + what);
}

} // namespace

qint64 jsonToInt(const QJsonValue& value, QLatin1StringView what) {
    if (!value.isDouble()) {
        fail(what, "not a number");
    }
    // Integers that fit are kept exactly; toInteger() answers the default for any other.
    const qint64 exact = value.toInteger(0);
    if (exact != 0) {
        return exact;
    }
    const double number = std::trunc(value.toDouble());
    // 2^63: the first double past the range of qint64, which a cast would not survive.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(number) || number >= kLimit || number < -kLimit) {
        fail(what, "number out of range");
    }
    return qint64(number);
}

QJsonObject jsonToObject(const QJsonValue& value, QLatin1StringView what) {
    if (!value.isObject()) {
        fail(what, "not an object");
    }
    return value.toObject();
}

Timestamp parseTime(const QString& text, QLatin1StringView what) {
    const auto time = Timestamp::parse(text);
    if (!time) {
        fail(what, "not a time");
    }
    return *time;
}

qint64 JsonObjectReader::requiredInt(QLatin1StringView key) const {
    return jsonToInt(m_object.value(key), key);
}

std::optional<qint64> JsonObjectReader::optionalInt(QLatin1StringView key) const {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    return jsonToInt(v, key);
}

QString JsonObjectReader::requiredString(QLatin1StringView key) const {
    const QJsonValue v = m_object.value(key);
    if (!v.isString()) {
        fail(key, "not a string");
    }
    return v.toString();
}

std::optional<QString> JsonObjectReader::optionalString(QLatin1StringView key) const {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (!v.isString()) {
        fail(key, "not a string");
    }
    return v.toString();
}

bool JsonObjectReader::flag(QLatin1StringView key) const {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        return false;
    }
    if (!v.isBool()) {
        fail(key, "not a bool");
    }
    return v.toBool();
}

QJsonObject JsonObjectReader::requiredObject(QLatin1StringView key) const {
    return jsonToObject(m_object.value(key), key);
}

std::optional<QJsonObject> JsonObjectReader::optionalObject(QLatin1StringView key) const {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    return jsonToObject(v, key);
}

QJsonArray JsonObjectReader::listOrEmpty(QLatin1StringView key) const {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        return {};
    }
    if (!v.isArray()) {
        fail(key, "not a list");
    }
    return v.toArray();
}

Timestamp JsonObjectReader::requiredTime(QLatin1StringView key) const {
    return parseTime(requiredString(key), key);
}

std::optional<Timestamp> JsonObjectReader::optionalTime(QLatin1StringView key) const {
    const auto text = optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    return parseTime(*text, key);
}

std::optional<QString> JsonObjectReader::stringOrNone(QLatin1StringView key) const {
    const QJsonValue v = m_object.value(key);
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString();
}

QJsonValue parseJsonUtf8(const QByteArray& utf8) {
    // QJsonDocument takes only objects and arrays at the top; wrapping the text in a
    // list reads any JSON value (a bare null or number included) the same strict way.
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 2);
    wrapped += '[';
    wrapped += utf8;
    wrapped += ']';
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        throw FormatError(QStringLiteral("invalid JSON text"));
    }
    return document.array().at(0);
}

QJsonValue parseJsonText(const QString& text) {
    return parseJsonUtf8(text.toUtf8());
}

QJsonObject parseJsonObjectText(const QString& text, QLatin1StringView what) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatError(QStringLiteral("invalid JSON text: ") + what);
    }
    if (!document.isObject()) {
        fail(what, "not an object");
    }
    return document.object();
}

} // namespace ravolin
