/*
 * Reads JSON text into a tree of OrderedJson values and writes such a tree back as text. Parsing
 * is recursive descent over one shared position, and any syntax error leaves it by throwing
 * FormatError. Members stay in the order they were read, repeated keys included, and numbers are
 * held as their source text, so neither order nor digits are lost between parse and write. Strings
 * are held decoded, so an escape may be spelled differently when JsonWriter writes it again.
 */
#include "core/json/ordered_json.h"

#include "core/json/format_error.h"

#include <QStringDecoder>
#include <cmath>

namespace ravolin {

namespace {

// Nesting beyond this is refused: recursion depth stays bounded whatever the input.
constexpr int kMaxDepth = 256;

// Callers rely on this not returning: after a failed check they carry on as if the check had held.
[[noreturn]] void syntaxError(const char* problem) {
    throw FormatError(QStringLiteral("invalid JSON text: ") + QLatin1StringView(problem));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is not a hex digit, which parseHex4 turns into a syntax error.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// Good for one document, since m_pos only moves forward. Each parse method for a value starts with
// m_pos on the first byte of that value and leaves it just past the last one; blanks around it are
// the caller's job. The text is only viewed, so it must stay alive during the parse.
class OrderedJsonParser {
public:
    explicit OrderedJsonParser(QByteArrayView text) : m_text(text) {}

    OrderedJson parseDocument() {
        skipBlanks();
        OrderedJson value = parseValue(0);
        skipBlanks();
        // One value must fill the whole text: for "1 2" the position stops at 2 of 3 bytes, and
        // the text is refused.
        if (m_pos != m_text.size()) {
            syntaxError("text after the value");
        }
        return value;
    }

private:
    // Past the end this gives '\0', which matches no character the grammar tests for, so callers
    // can compare without a bounds check. A real zero byte looks the same, hence atEnd where the
    // end itself matters.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipBlanks() {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                break;
            }
            ++m_pos;
        }
    }

    void expectWord(const char* word) {
        for (const char* c = word; *c; ++c) {
            if (atEnd() || m_text[m_pos] != *c) {
                syntaxError("unknown word");
            }
            ++m_pos;
        }
    }

    // depth counts the containers already open around this value. The document starts at 0, so the
    // outermost container gets 1, the 256th nested one is accepted and the 257th is refused.
    OrderedJson parseValue(int depth) {
        if (atEnd()) {
            syntaxError("value expected");
        }
        OrderedJson value;
        switch (peek()) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"':
            value.m_type = OrderedJson::Type::String;
            value.m_scalar = parseString();
            return value;
        case 't':
            expectWord("true");
            return OrderedJson::fromBool(true);
        case 'f':
            expectWord("false");
            return OrderedJson::fromBool(false);
        case 'n':
            expectWord("null");
            // Returned untouched: a default-made OrderedJson has to be null.
            return value;
        // Everything else is tried as a number. A stray character, such as the bracket after the
        // comma in [1,], fails there with "value expected".
        default:
            value.m_type = OrderedJson::Type::Number;
            value.m_scalar = parseNumber();
            return value;
        }
    }

    OrderedJson parseObject(int depth) {
        if (depth > kMaxDepth) {
            syntaxError("nested too deeply");
        }
        ++m_pos;
        OrderedJson object;
        object.m_type = OrderedJson::Type::Object;
        skipBlanks();
        // An empty object is settled before the loop, because each round of the loop demands a
        // member. That is also why a comma before the closing brace is refused.
        if (peek() == '}') {
            ++m_pos;
            return object;
        }
        while (true) {
            skipBlanks();
            if (peek() != '"') {
                syntaxError("key expected");
            }
            QString key = parseString();
            skipBlanks();
            if (peek() != ':') {
                syntaxError("colon expected");
            }
            ++m_pos;
            skipBlanks();
            // Members are appended without looking for an earlier one of the same name, so
            // repeated keys all stay, in their order.
            object.m_members.emplace_back(std::move(key), parseValue(depth));
            skipBlanks();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return object;
            }
            syntaxError("comma or closing brace expected");
        }
    }

    OrderedJson parseArray(int depth) {
        if (depth > kMaxDepth) {
            syntaxError("nested too deeply");
        }
        ++m_pos;
        OrderedJson array;
        array.m_type = OrderedJson::Type::Array;
        skipBlanks();
        if (peek() == ']') {
            ++m_pos;
            return array;
        }
        while (true) {
            skipBlanks();
            array.m_elements.push_back(parseValue(depth));
            skipBlanks();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return array;
            }
            syntaxError("comma or closing bracket expected");
        }
    }

    // Checks the number's form and returns its text unchanged, so 1.50 stays 1.50 and long digit
    // runs are not rounded.
    QString parseNumber() {
        const qsizetype start = m_pos;
        if (peek() == '-') {
            ++m_pos;
        }
        // After a leading zero no further digit is taken: 01 ends after the 0, and the caller then
        // fails on the 1.
        if (peek() == '0') {
            ++m_pos;
        } else if (isDigit(peek())) {
            while (isDigit(peek())) {
                ++m_pos;
            }
        } else {
            syntaxError("value expected");
        }
        if (peek() == '.') {
            ++m_pos;
            if (!isDigit(peek())) {
                syntaxError("digit expected");
            }
            while (isDigit(peek())) {
                ++m_pos;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-') {
                ++m_pos;
            }
            if (!isDigit(peek())) {
                syntaxError("digit expected");
            }
            while (isDigit(peek())) {
                ++m_pos;
            }
        }
        return QString::fromLatin1(m_text.sliced(start, m_pos - start));
    }

    // Appends the UTF-8 bytes to out, refusing text that is not UTF-8.
    static void appendUtf8(QString& out, QByteArrayView bytes) {
        // Nothing to decode when a string is empty or two escapes stand side by side.
        if (bytes.isEmpty()) {
            return;
        }
        // A leading byte-order mark is text like any other here, not a marker to drop.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = decoder.decode(bytes);
        // The decoder puts replacement characters in place of bad bytes instead of stopping, so
        // without this check damaged text would pass unnoticed. Being stateless, it also counts a
        // character cut off at the end of the run as an error.
        if (decoder.hasError()) {
            syntaxError("text is not UTF-8");
        }
        out += decoded;
    }

    // Reads one UTF-16 unit: 00e9 gives 14 * 16 + 9 = 233. A character beyond 16 bits comes as two
    // escapes, whose halves end up next to each other in the string. A lone half is accepted, and
    // JsonWriter writes it back as an escape.
    char16_t parseHex4() {
        // Checked once up front, so the loop can index without looking for the end.
        if (m_pos + 4 > m_text.size()) {
            syntaxError("short unicode escape");
        }
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_text[m_pos++]);
            if (digit < 0) {
                syntaxError("bad unicode escape");
            }
            code = code * 16 + digit;
        }
        return char16_t(code);
    }

    // Plain bytes are gathered into runs and decoded together; only an escape or the closing quote
    // ends a run. For a\nb the run "a" is appended, then the line feed, then the run "b". Cutting
    // there never splits a character, because all bytes of a multi-byte UTF-8 sequence are 0x80 or
    // above.
    QString parseString() {
        ++m_pos;
        QString out;
        qsizetype runStart = m_pos;
        while (true) {
            if (atEnd()) {
                syntaxError("unterminated string");
            }
            // Unsigned, since with a signed char the bytes of non-ASCII characters would be
            // negative and be refused as control characters below.
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                appendUtf8(out, m_text.sliced(runStart, m_pos - runStart));
                ++m_pos;
                return out;
            }
            if (c < 0x20) {
                syntaxError("control character in string");
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            appendUtf8(out, m_text.sliced(runStart, m_pos - runStart));
            ++m_pos;
            if (atEnd()) {
                syntaxError("unterminated escape");
            }
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': out += QChar(parseHex4()); break;
            default: syntaxError("unknown escape");
            }
            // The next run begins after the whole escape, including the four digits of a unicode
            // escape.
            runStart = m_pos;
        }
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

OrderedJson OrderedJson::fromBool(bool flag) {
    OrderedJson value;
    value.m_type = Type::Bool;
    value.m_bool = flag;
    return value;
}

OrderedJson OrderedJson::fromString(QString text) {
    OrderedJson value;
    value.m_type = Type::String;
    value.m_scalar = std::move(text);
    return value;
}

// Stored as decimal text, the same form the parser leaves, so toInteger and write need no second
// case.
OrderedJson OrderedJson::fromInt(qint64 number) {
    OrderedJson value;
    value.m_type = Type::Number;
    value.m_scalar = QString::number(number);
    return value;
}

OrderedJson OrderedJson::parse(QByteArrayView utf8) {
    return OrderedJsonParser(utf8).parseDocument();
}

std::optional<qint64> OrderedJson::toInteger() const {
    if (m_type != Type::Number) {
        return std::nullopt;
    }
    bool ok = false;
    // The text is read as an integer first because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992. Only spellings such as 1e3 or 5.0, or
    // numbers too large, go on to the double.
    const qint64 exact = m_scalar.toLongLong(&ok);
    if (ok) {
        return exact;
    }
    const double number = m_scalar.toDouble(&ok);
    // 2^63: the first double past the range of qint64.
    constexpr double kLimit = 9223372036854775808.0;
    // The limits are uneven because -2^63 fits in qint64 and 2^63 does not. The test has to
    // precede the cast, which is undefined for a double out of range. 1e3 passes as 1000, while
    // 2.5 fails the trunc comparison.
    if (!ok || !std::isfinite(number) || std::trunc(number) != number || number >= kLimit || number < -kLimit) {
        return std::nullopt;
    }
    return qint64(number);
}

// Of repeated keys the first counts. The pointer leads into this object's own members, so don't
// keep it past a change to them or the end of the object; nullptr means there is no such key.
const OrderedJson* OrderedJson::find(QStringView key) const {
    for (const auto& [name, value] : m_members) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

// Replaces every member of that name in its place, so repeated keys agree afterwards whichever one
// a reader picks; a new key goes to the end. The type is not changed, and write looks at members
// only for an Object, so call this on an object.
void OrderedJson::set(QStringView key, const OrderedJson& value) {
    bool found = false;
    for (auto& [name, member] : m_members) {
        if (name == key) {
            member = value;
            found = true;
        }
    }
    if (!found) {
        m_members.emplace_back(key.toString(), value);
    }
}

void OrderedJson::write(JsonWriter& writer) const {
    switch (m_type) {
    case Type::Null:
        writer.null();
        return;
    case Type::Bool:
        writer.value(m_bool);
        return;
    case Type::Number:
        // The stored text is handed over rather than a double, so no digits are rounded on the way
        // out.
        writer.rawNumber(m_scalar);
        return;
    case Type::String:
        writer.value(m_scalar);
        return;
    case Type::Array:
        writer.beginArray();
        // The writer places the commas, so elements and members are simply written in their stored
        // order.
        for (const auto& element : m_elements) {
            element.write(writer);
        }
        writer.endArray();
        return;
    case Type::Object:
        writer.beginObject();
        for (const auto& [name, member] : m_members) {
            writer.key(QStringView(name));
            member.write(writer);
        }
        writer.endObject();
        return;
    }
}

QString OrderedJson::toText() const {
    JsonWriter writer;
    write(writer);
    return writer.takeText();
}

} // namespace ravolin
