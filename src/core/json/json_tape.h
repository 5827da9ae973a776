#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <vector>

namespace ravolin {

class JsonTapeArray;
class JsonTapeObject;
class JsonTapeValue;

// A JSON text read once into a flat list of tokens that point into the text: no value
// is copied until it is asked for. Stored column texts are read this way, many per
// listing; the views below answer the same questions as Qt's QJsonValue, QJsonObject
// and QJsonArray, so that one record reader serves both.
class JsonTape {
public:
    enum class Type : quint8 { Null, Bool, Number, String, Array, Object };

    struct Token {
        Type type;
        // A string whose text holds escapes, or a number written with a fraction or exponent.
        bool special = false;
        // The token's bytes: a string's with its quotes, a container's from its
        // opening to its closing bracket.
        qint32 begin = 0;
        qint32 end = 0;
        // The index of the first token after this value (after a container's contents).
        qint32 next = 0;
    };

    // Strict JSON (RFC 8259) of one value, as UTF-8; fails with FormatError. The text
    // must outlive the tape.
    static JsonTape parse(QByteArrayView utf8);
    // The same into this tape, reusing its memory (for many texts read one after another).
    void load(QByteArrayView utf8);

    JsonTapeValue root() const;
    QByteArrayView text() const { return m_text; }
    const Token& token(qint32 index) const { return m_tokens[std::size_t(index)]; }
    QByteArrayView bytesOf(qint32 index) const;

private:
    friend class JsonTapeParser;
    QByteArrayView m_text;
    std::vector<Token> m_tokens;
};

// One value of a tape; a missing member is an undefined value.
class JsonTapeValue {
public:
    JsonTapeValue() = default;
    JsonTapeValue(const JsonTape* tape, qint32 index) : m_tape(tape), m_index(index) {}

    bool isUndefined() const { return !m_tape; }
    bool isNull() const { return m_tape && type() == JsonTape::Type::Null; }
    bool isBool() const { return m_tape && type() == JsonTape::Type::Bool; }
    bool isDouble() const { return m_tape && type() == JsonTape::Type::Number; }
    bool isString() const { return m_tape && type() == JsonTape::Type::String; }
    bool isArray() const { return m_tape && type() == JsonTape::Type::Array; }
    bool isObject() const { return m_tape && type() == JsonTape::Type::Object; }

    bool toBool() const;
    // The text of a string; the empty text for any other value.
    QString toString() const;
    // Whether this is the string text, compared without making a QString.
    bool isString(QLatin1StringView text) const;
    double toDouble() const;
    // A number that is whole and fits in 64 bits, else defaultValue (as QJsonValue does).
    qint64 toInteger(qint64 defaultValue = 0) const;
    JsonTapeObject toObject() const;
    JsonTapeArray toArray() const;

    const JsonTape* tape() const { return m_tape; }
    qint32 index() const { return m_index; }

private:
    JsonTape::Type type() const { return m_tape->token(m_index).type; }

    const JsonTape* m_tape = nullptr;
    qint32 m_index = 0;
};

// An object of a tape; empty when made from a value that is not an object.
class JsonTapeObject {
public:
    JsonTapeObject() = default;
    JsonTapeObject(const JsonTape* tape, qint32 index) : m_tape(tape), m_index(index) {}

    // The member's value, undefined when there is none; of repeated keys the last
    // counts, as with Qt's reader.
    JsonTapeValue value(QLatin1StringView key) const;
    bool contains(QLatin1StringView key) const { return !value(key).isUndefined(); }

private:
    bool isKey(qint32 keyIndex, QLatin1StringView key) const;

    const JsonTape* m_tape = nullptr;
    qint32 m_index = -1;
    // Where the member after the last one found begins: readers ask for keys in the
    // order they were written, so the search starts there.
    mutable qint32 m_hint = -1;
};

// A list of a tape; empty when made from a value that is not a list.
class JsonTapeArray {
public:
    class Iterator {
    public:
        Iterator(const JsonTape* tape, qint32 index) : m_tape(tape), m_index(index) {}
        JsonTapeValue operator*() const { return JsonTapeValue(m_tape, m_index); }
        Iterator& operator++() {
            m_index = m_tape->token(m_index).next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

    private:
        const JsonTape* m_tape;
        qint32 m_index;
    };

    JsonTapeArray() = default;
    JsonTapeArray(const JsonTape* tape, qint32 index) : m_tape(tape), m_index(index) {}

    Iterator begin() const;
    Iterator end() const;
    qsizetype size() const;

private:
    const JsonTape* m_tape = nullptr;
    qint32 m_index = -1;
};

// The text with the value of a top-level member of its object replaced by valueJson
// (appended at the end when the object has no such member); every other byte stays as
// it was. Fails with FormatError when the text is not a JSON object.
QByteArray replaceJsonMember(QByteArrayView objectText, QLatin1StringView key, QByteArrayView valueJson);

} // namespace ravolin
