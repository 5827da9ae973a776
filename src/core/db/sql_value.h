#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <concepts>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ravolin {

// One value bound to or read from a statement: NULL, an integer, a real, a text or a blob.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    template <std::integral Number>
        requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
    SqlValue(Number number) : m_value(qint64(number)) {}
    // Booleans are stored as 1 and 0.
    SqlValue(bool flag) : m_value(qint64(flag ? 1 : 0)) {}
    SqlValue(double number) : m_value(number) {}
    SqlValue(QString text) : m_value(std::move(text)) {}
    SqlValue(QLatin1StringView text) : m_value(QString(text)) {}
    SqlValue(const char16_t* text) : m_value(QString::fromUtf16(text)) {}
    // A narrow literal would silently turn into a bool.
    SqlValue(const char*) = delete;
    template <typename T>
    SqlValue(const std::optional<T>& value) : SqlValue(value ? SqlValue(*value) : SqlValue()) {}

    static SqlValue blob(QByteArray bytes) {
        SqlValue value;
        value.m_value = std::move(bytes);
        return value;
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_value); }
    bool isReal() const { return std::holds_alternative<double>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(m_value); }

    qint64 integer() const { return std::get<qint64>(m_value); }
    double real() const { return std::get<double>(m_value); }
    const QString& text() const { return std::get<QString>(m_value); }
    const QByteArray& bytes() const { return std::get<QByteArray>(m_value); }

    bool operator==(const SqlValue&) const = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

// Column names with their values, in order: the SET list of an update or the columns
// of an insert. Names come from code, never from input.
class SqlColumns {
public:
    SqlColumns& add(QLatin1StringView column, SqlValue value) {
        m_entries.emplace_back(column, std::move(value));
        return *this;
    }
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<std::pair<QLatin1StringView, SqlValue>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<QLatin1StringView, SqlValue>> m_entries;
};

} // namespace ravolin
