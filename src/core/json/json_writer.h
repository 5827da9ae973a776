#pragma once

#include "core/json/timestamp.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace ravolin {

// Writes compact JSON text (no blanks between tokens) with object keys in the order
// they are written. Qt's own writer sorts keys, and stored texts must keep the order
// their readers and the prefix matches of the store rely on.
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The key of the next value inside an object.
    void key(QLatin1StringView name);
    void key(QStringView name);

    void null();
    void value(bool flag);
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    void value(double number);
    void value(QStringView text);
    void value(const QString& text) { value(QStringView(text)); }
    void value(const char16_t* text) { value(QStringView(text)); }
    void value(const Timestamp& time) { value(time.toIsoString()); }

    // Key and value together; an absent optional is written as null.
    template <typename T>
    void field(QLatin1StringView name, const T& fieldValue) {
        key(name);
        value(fieldValue);
    }
    template <typename T>
    void field(QLatin1StringView name, const std::optional<T>& fieldValue) {
        key(name);
        if (fieldValue) {
            value(*fieldValue);
        } else {
            null();
        }
    }
    // Key and value only when the value is present.
    template <typename T>
    void fieldIfPresent(QLatin1StringView name, const std::optional<T>& fieldValue) {
        if (fieldValue) {
            field(name, *fieldValue);
        }
    }

    const QString& text() const { return m_text; }
    QString takeText() { return std::move(m_text); }

    // The JSON string literal of text, quotes included, exactly as value() writes it.
    static QString quoted(QStringView text);

private:
    void beforeValue();
    static void appendQuoted(QString& out, QStringView text);

    QString m_text;
    // One entry per open object or array: whether it holds an element yet.
    std::vector<bool> m_hasElement;
    bool m_afterKey = false;
};

// The compact JSON text of a record whose toJson writes it into a JsonWriter.
template <typename Record>
QString jsonText(const Record& record) {
    JsonWriter writer;
    record.toJson(writer);
    return writer.takeText();
}

} // namespace ravolin
