#pragma once

#include "core/json/json_tape.h"
#include "core/json/timestamp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <cmath>
#include <optional>
#include <utility>

namespace ravolin {

// Fails the read of a record: FormatError naming the key (never the value).
[[noreturn]] void failJsonRead(QLatin1StringView what, const char* problem);

// Whether a value is the string text (QJsonValue or JsonTapeValue).
inline bool jsonStringIs(const QJsonValue& value, QLatin1StringView text) {
    return value.isString() && value.toString() == text;
}
inline bool jsonStringIs(const JsonTapeValue& value, QLatin1StringView text) {
    return value.isString(text);
}

// A number read as an integer; fails on anything else, on a number with a fraction and on
// numbers beyond 64 bits. A fraction is refused rather than cut off: "3.5" read as 3 would
// pass for another record's key. Value is QJsonValue or JsonTapeValue.
template <typename Value>
qint64 jsonToInt(const Value& value, QLatin1StringView what) {
    if (!value.isDouble()) {
        failJsonRead(what, "not a number");
    }
    // Integers that fit are kept exactly; toInteger() answers the default for any other.
    const qint64 exact = value.toInteger(0);
    if (exact != 0) {
        return exact;
    }
    const double number = value.toDouble();
    if (std::isfinite(number) && std::trunc(number) != number) {
        failJsonRead(what, "not an integer");
    }
    // 2^63: the first double past the range of qint64, which a cast would not survive.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(number) || number >= kLimit || number < -kLimit) {
        failJsonRead(what, "number out of range");
    }
    return qint64(number);
}

template <typename Value>
auto jsonToObject(const Value& value, QLatin1StringView what) {
    if (!value.isObject()) {
        failJsonRead(what, "not an object");
    }
    return value.toObject();
}

Timestamp parseTime(const QString& text, QLatin1StringView what);
Timestamp parseTime(QByteArrayView text, QLatin1StringView what);

// A string value read as a time; fails on anything else.
inline Timestamp jsonToTime(const QJsonValue& value, QLatin1StringView what) {
    if (!value.isString()) {
        failJsonRead(what, "not a string");
    }
    return parseTime(value.toString(), what);
}
inline Timestamp jsonToTime(const JsonTapeValue& value, QLatin1StringView what) {
    if (!value.isString()) {
        failJsonRead(what, "not a string");
    }
    // Times hold no escapes; such a string is read in place.
    const JsonTape::Token& token = value.tape()->token(value.index());
    if (!token.special) {
        return parseTime(value.tape()->text().sliced(token.begin + 1, token.end - token.begin - 2), what);
    }
    return parseTime(value.toString(), what);
}

// Strict reads of one JSON object's keys. "Required" fails (FormatError) on a missing
// key, a null or a value of another type; "optional" gives none for a missing key or a
// null and fails on a value of another type. Object is Qt's QJsonObject (bodies of the
// API and the socket) or JsonTapeObject (stored texts).
template <typename Object>
class JsonObjectReader {
public:
    using Value = decltype(std::declval<const Object&>().value(QLatin1StringView()));
    using Array = decltype(std::declval<const Value&>().toArray());

    explicit JsonObjectReader(const Object& object) : m_object(object) {}

    Value value(QLatin1StringView key) const { return m_object.value(key); }
    bool contains(QLatin1StringView key) const { return m_object.contains(key); }

    qint64 requiredInt(QLatin1StringView key) const { return jsonToInt(value(key), key); }

    std::optional<qint64> optionalInt(QLatin1StringView key) const {
        const Value v = value(key);
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        return jsonToInt(v, key);
    }

    QString requiredString(QLatin1StringView key) const {
        const Value v = value(key);
        if (!v.isString()) {
            failJsonRead(key, "not a string");
        }
        return v.toString();
    }

    std::optional<QString> optionalString(QLatin1StringView key) const {
        const Value v = value(key);
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        if (!v.isString()) {
            failJsonRead(key, "not a string");
        }
        return v.toString();
    }

    // Absent or null gives false.
    bool flag(QLatin1StringView key) const {
        const Value v = value(key);
        if (v.isUndefined() || v.isNull()) {
            return false;
        }
        if (!v.isBool()) {
            failJsonRead(key, "not a bool");
        }
        return v.toBool();
    }

    Object requiredObject(QLatin1StringView key) const { return jsonToObject(value(key), key); }

    std::optional<Object> optionalObject(QLatin1StringView key) const {
        const Value v = value(key);
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        return jsonToObject(v, key);
    }

    // Absent or null gives an empty list.
    Array listOrEmpty(QLatin1StringView key) const {
        const Value v = value(key);
        if (v.isUndefined() || v.isNull()) {
            return {};
        }
        if (!v.isArray()) {
            failJsonRead(key, "not a list");
        }
        return v.toArray();
    }

    Timestamp requiredTime(QLatin1StringView key) const { return jsonToTime(value(key), key); }

    std::optional<Timestamp> optionalTime(QLatin1StringView key) const {
        const Value v = value(key);
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        return jsonToTime(v, key);
    }

private:
    Object m_object;
};

} // namespace ravolin
