/*
 * Builds compact JSON text in one growing string, adding the commas itself. Every key, scalar and
 * opening bracket first goes through beforeValue, which decides from the innermost open container
 * whether a comma is due. Strings and keys that may need escaping share appendQuoted, so both
 * follow the same escape rules. Calls must nest properly: each end call closes the latest open
 * begin, and inside an object a key precedes each value.
 */
#include "core/json/json_writer.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace ravolin {

// In an object the comma goes before the key, so the value after it only clears m_afterKey. For
// [1,2] the flag pushed by beginArray is false at 1, which sets it to true, so 2 gets a comma.
void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElement.empty()) {
        if (m_hasElement.back()) {
            m_text += u',';
        }
        m_hasElement.back() = true;
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    m_text += u'{';
    m_hasElement.push_back(false);
}

void JsonWriter::endObject() {
    m_hasElement.pop_back();
    m_text += u'}';
}

void JsonWriter::beginArray() {
    beforeValue();
    m_text += u'[';
    m_hasElement.push_back(false);
}

void JsonWriter::endArray() {
    m_hasElement.pop_back();
    m_text += u']';
}

void JsonWriter::key(QLatin1StringView name) {
    beforeValue();
    // Keys are names from code; one that needs no escape is copied as it is.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up already fail the first test; the cast covers
        // platforms where it is unsigned.
        return c >= 0x20 && c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x80;
    });
    if (plain) {
        m_text += u'"';
        m_text += name;
        m_text += u'"';
    } else {
        appendQuoted(m_text, QString(name));
    }
    m_text += u':';
    m_afterKey = true;
}

void JsonWriter::key(QStringView name) {
    beforeValue();
    appendQuoted(m_text, name);
    m_text += u':';
    m_afterKey = true;
}

void JsonWriter::null() {
    beforeValue();
    m_text += u"null";
}

void JsonWriter::value(bool flag) {
    beforeValue();
    m_text += flag ? u"true" : u"false";
}

void JsonWriter::value(qint64 number) {
    beforeValue();
    m_text += QString::number(number);
}

void JsonWriter::value(double number) {
    beforeValue();
    // JSON has no spelling for infinity or NaN, so both become null.
    if (!std::isfinite(number)) {
        m_text += u"null";
        return;
    }
    // The shortest digits that read back as the same double; 1.0 is written as 1.
    m_text += QString::number(number, 'g', QLocale::FloatingPointShortest);
}

void JsonWriter::value(QStringView text) {
    beforeValue();
    appendQuoted(m_text, text);
}

QString JsonWriter::quoted(QStringView text) {
    QString out;
    appendQuoted(out, text);
    return out;
}

void JsonWriter::appendQuoted(QString& out, QStringView text) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += u'"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'"': out += u"\\\""; continue;
        case u'\\': out += u"\\\\"; continue;
        case u'\b': out += u"\\b"; continue;
        case u'\f': out += u"\\f"; continue;
        case u'\n': out += u"\\n"; continue;
        case u'\r': out += u"\\r"; continue;
        case u'\t': out += u"\\t"; continue;
        default: break;
        }
        bool escape = c < 0x20;
        if (QChar::isHighSurrogate(c)) {
            // A complete pair is copied as it stands, and the extra ++i keeps its low half from
            // being taken for a lone one.
            if (i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out += QChar(c);
                out += text[++i];
                continue;
            }
            escape = true;
        } else if (QChar::isLowSurrogate(c)) {
            // A lone half of a pair has no UTF-8 form: keep it readable as an escape.
            escape = true;
        }
        if (escape) {
            out += u"\\u";
            out += QChar(kHex[(c >> 12) & 0xf]);
            out += QChar(kHex[(c >> 8) & 0xf]);
            out += QChar(kHex[(c >> 4) & 0xf]);
            out += QChar(kHex[c & 0xf]);
        } else {
            out += QChar(c);
        }
    }
    out += u'"';
}

} // namespace ravolin
