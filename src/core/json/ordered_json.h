#pragma once

#include "core/json/json_writer.h"

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace ravolin {

// A JSON value that keeps its objects' keys in their stored order and its numbers as
// they were written, so that a stored text can be changed in one place and written
// back with everything else exactly as it was.
class OrderedJson {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    OrderedJson() = default;
    static OrderedJson fromBool(bool flag);
    static OrderedJson fromString(QString text);
    static OrderedJson fromInt(qint64 number);

    // Strict JSON (RFC 8259) of one value; fails with FormatError.
    static OrderedJson parse(QByteArrayView utf8);
    static OrderedJson parse(const QString& text) { return parse(QByteArrayView(text.toUtf8())); }

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isObject() const { return m_type == Type::Object; }

    // A number that is whole and fits in 64 bits; none for anything else.
    std::optional<qint64> toInteger() const;
    // The text of a string.
    const QString& stringValue() const { return m_scalar; }

    // The first member of an object with that key, or null when there is none.
    const OrderedJson* find(QStringView key) const;
    // Gives every member of an object with that key the value, in its place; appends
    // the key at the end when the object has no such member.
    void set(QStringView key, const OrderedJson& value);

    const std::vector<OrderedJson>& elements() const { return m_elements; }
    const std::vector<std::pair<QString, OrderedJson>>& members() const { return m_members; }

    void write(JsonWriter& writer) const;
    QString toText() const;

private:
    friend class OrderedJsonParser;

    Type m_type = Type::Null;
    bool m_bool = false;
    // The number's token or the string's text.
    QString m_scalar;
    std::vector<OrderedJson> m_elements;
    std::vector<std::pair<QString, OrderedJson>> m_members;
};

} // namespace ravolin
