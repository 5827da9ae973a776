/*
 * Checks a JSON text and records it as a flat list of tokens, then answers reads from those tokens
 * and the original bytes. The parser appends a token for each value and key in text order, a
 * container before its contents, and stores in each token the index that follows its whole
 * subtree. Values, objects and arrays are light handles of a tape pointer and a token index,
 * decoding strings and numbers only when asked. The text is not copied, so both it and the tape
 * must outlive the handles. replaceJsonMember uses the token positions to splice a text without
 * rewriting the rest.
 */
#include "core/json/json_tape.h"

#include "core/util/error.h"

#include <array>
#include <charconv>
#include <cstring>
#include <cmath>

namespace ravolin {

namespace {

// Nesting beyond this is refused: recursion depth stays bounded whatever the input.
constexpr int kMaxDepth = 256;

[[noreturn]] void syntaxError(const char* problem) {
    throw FormatError(QStringLiteral("invalid JSON text: ") + QLatin1StringView(problem));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What a byte inside a string is: plain text, or one that needs a closer look.
enum class StringByte : quint8 { plain, quote, escape, control, multiByte };

// Computed at compile time. The five classes do not overlap, and bytes from 0x80 on are set apart
// because they must be checked as UTF-8.
constexpr std::array<StringByte, 256> kStringBytes = [] {
    std::array<StringByte, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[std::size_t(c)] = c < 0x20    ? StringByte::control
                                : c == '"'  ? StringByte::quote
                                : c == '\\' ? StringByte::escape
                                : c >= 0x80 ? StringByte::multiByte
                                            : StringByte::plain;
    }
    return table;
}();

// Gives -1 for anything that is not a hex digit; the parser refuses such escapes, so toString()
// can use the result unchecked.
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

// The first position from pos on that holds a byte other than plain string text, eight
// bytes at a time: most of a stored text is plain ASCII.
qsizetype skipPlainBytes(const unsigned char* bytes, qsizetype pos, qsizetype size) {
    // Stops at the start of the eight-byte block that holds a special byte, or where fewer than
    // eight bytes are left; parseString walks the remaining bytes one by one.
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    // Non-zero exactly when some byte of v is zero. A borrow may also flag a higher byte, but only
    // above a true zero, which does no harm as only yes or no is asked.
    const auto hasZeroByte = [](quint64 v) { return (v - kOnes) & ~v & kHighs; };
    while (pos + 8 <= size) {
        quint64 word;
        // Copied rather than read through a cast pointer, since pos need not be aligned.
        std::memcpy(&word, bytes + pos, sizeof word);
        // XOR turns the sought byte into zero: a quote, 0x22, becomes 0x00, and 0x00 - 0x01 sets
        // the high bit. The last term finds bytes below 0x20 by the same borrow: 0x1f - 0x20 sets
        // the high bit, 0x20 - 0x20 does not.
        const quint64 special = (word & kHighs) | hasZeroByte(word ^ (kOnes * '"')) | hasZeroByte(word ^ (kOnes * '\\'))
                                | ((word - kOnes * 0x20) & ~word & kHighs);
        if (special) {
            break;
        }
        pos += 8;
    }
    return pos;
}

// Recursive descent over the text, writing straight into the tape. Each parse method starts with
// m_pos on the first character of its value and leaves it just past the last one; blanks are
// skipped by the callers.
class JsonTapeParser {
public:
    explicit JsonTapeParser(JsonTape& tape) : m_tape(tape), m_text(tape.m_text) {}

    void parseDocument() {
        // Token positions are qint32, so a longer text could not be addressed.
        if (m_text.size() >= std::numeric_limits<qint32>::max()) {
            syntaxError("text too long");
        }
        // A guess of one token per eight bytes, to spare regrowth; the vector still grows when a
        // text is denser.
        m_tape.m_tokens.reserve(std::size_t(m_text.size() / 8 + 4));
        skipBlanks();
        parseValue(0);
        skipBlanks();
        if (m_pos != m_text.size()) {
            syntaxError("text after the value");
        }
    }

private:
    // The '\0' given at the end matches no character of the grammar, so callers fall through to
    // their error branch without a test of their own.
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

    // Returns an index, not a reference, because tokens pushed for the contents may move the
    // vector's storage.
    qint32 push(JsonTape::Type type) {
        JsonTape::Token token;
        token.type = type;
        token.begin = qint32(m_pos);
        m_tape.m_tokens.push_back(token);
        return qint32(m_tape.m_tokens.size() - 1);
    }

    // Must run after all contents have been pushed and m_pos is past the last character. For [1,2]
    // the array is token 0 with begin 0, end 5 and next 3, while the numbers have next 2 and 3.
    void finish(qint32 index, bool special = false) {
        JsonTape::Token& token = m_tape.m_tokens[std::size_t(index)];
        token.end = qint32(m_pos);
        token.next = qint32(m_tape.m_tokens.size());
        token.special = special;
    }

    // Does not look at what follows the word: in "truex" the x is left for the caller, which finds
    // no comma, bracket or end there and fails.
    void expectWord(const char* word) {
        for (const char* c = word; *c; ++c) {
            if (atEnd() || m_text[m_pos] != *c) {
                syntaxError("unknown word");
            }
            ++m_pos;
        }
    }

    // depth counts the containers around the value; only objects and arrays raise it, so 256
    // nested levels pass and the 257th is refused.
    void parseValue(int depth) {
        if (atEnd()) {
            syntaxError("value expected");
        }
        switch (peek()) {
        case '{':
            parseObject(depth + 1);
            return;
        case '[':
            parseArray(depth + 1);
            return;
        case '"':
            parseString();
            return;
        case 't':
        case 'f': {
            const qint32 index = push(JsonTape::Type::Bool);
            expectWord(peek() == 't' ? "true" : "false");
            finish(index);
            return;
        }
        case 'n': {
            const qint32 index = push(JsonTape::Type::Null);
            expectWord("null");
            finish(index);
            return;
        }
        default:
            parseNumber();
            return;
        }
    }

    void parseObject(int depth) {
        if (depth > kMaxDepth) {
            syntaxError("nested too deeply");
        }
        const qint32 index = push(JsonTape::Type::Object);
        ++m_pos;
        skipBlanks();
        if (peek() == '}') {
            ++m_pos;
            finish(index);
            return;
        }
        while (true) {
            skipBlanks();
            if (peek() != '"') {
                syntaxError("key expected");
            }
            // The key is pushed as a string token and its value right behind it, so a value's
            // index is always its key's plus one. The lookups rely on this. Repeated keys are all
            // kept.
            parseString();
            skipBlanks();
            if (peek() != ':') {
                syntaxError("colon expected");
            }
            ++m_pos;
            skipBlanks();
            parseValue(depth);
            skipBlanks();
            if (peek() == ',') {
                ++m_pos;
                // Back at the top a key is required, so a comma before the closing brace is
                // refused.
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                finish(index);
                return;
            }
            syntaxError("comma or closing brace expected");
        }
    }

    void parseArray(int depth) {
        if (depth > kMaxDepth) {
            syntaxError("nested too deeply");
        }
        const qint32 index = push(JsonTape::Type::Array);
        ++m_pos;
        skipBlanks();
        if (peek() == ']') {
            ++m_pos;
            finish(index);
            return;
        }
        while (true) {
            skipBlanks();
            // After a comma this must find a value: in "[1,]" the bracket reaches parseNumber,
            // which fails with "value expected".
            parseValue(depth);
            skipBlanks();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                finish(index);
                return;
            }
            syntaxError("comma or closing bracket expected");
        }
    }

    void parseNumber() {
        const qint32 index = push(JsonTape::Type::Number);
        bool special = false;
        if (peek() == '-') {
            ++m_pos;
        }
        if (peek() == '0') {
            // A leading zero stands alone: of "01" only the 0 is taken, and the caller then fails
            // on the 1.
            ++m_pos;
        } else if (isDigit(peek())) {
            while (isDigit(peek())) {
                ++m_pos;
            }
        } else {
            syntaxError("value expected");
        }
        if (peek() == '.') {
            // For numbers, special means a fraction or an exponent; without it toInteger() may
            // read the digits directly as an integer.
            special = true;
            ++m_pos;
            if (!isDigit(peek())) {
                syntaxError("digit expected");
            }
            while (isDigit(peek())) {
                ++m_pos;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            special = true;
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
        // Comes before the range check, as bytesOf() needs the token's end.
        finish(index, special);
        // A number beyond what a double holds (either way) is refused, as Qt's reader does.
        const QByteArrayView bytes = m_tape.bytesOf(index);
        double value = 0;
        if (std::from_chars(bytes.data(), bytes.data() + bytes.size(), value).ec != std::errc()) {
            syntaxError("number out of range");
        }
    }

    // One UTF-8 sequence that starts with a byte of 0x80 or more: well formed, shortest
    // form, no surrogate halves, at most U+10FFFF.
    void checkUtf8Sequence() {
        // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the
        // end of the text is refused.
        const auto byte = [this](qsizetype at) { return at < m_text.size() ? static_cast<unsigned char>(m_text[at]) : 0u; };
        const unsigned lead = byte(m_pos);
        int length = 0;
        unsigned low = 0x80;
        unsigned high = 0xbf;
        // A lead of 0x80 to 0xc1 is a stray continuation or an overlong form, and one above 0xf4
        // lies beyond U+10FFFF; both end in the error branch.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            // The range of the second byte rules out the bad forms: after 0xe0 anything below 0xa0
            // would be overlong, and after 0xed anything above 0x9f a surrogate, so ed a0 80
            // (U+D800) is refused. The four-byte case does the same for overlong forms and for the
            // upper limit.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            syntaxError("text is not UTF-8");
        }
        const unsigned second = byte(m_pos + 1);
        if (second < low || second > high) {
            syntaxError("text is not UTF-8");
        }
        for (int i = 2; i < length; ++i) {
            const unsigned next = byte(m_pos + i);
            if (next < 0x80 || next > 0xbf) {
                syntaxError("text is not UTF-8");
            }
        }
        m_pos += length;
    }

    // The token spans both quotes, which is why readers take begin + 1 and a length of end - begin
    // - 2. Here special means that the string holds an escape; multi-byte text alone does not set
    // it, as it can be used in place.
    void parseString() {
        const qint32 index = push(JsonTape::Type::String);
        bool special = false;
        ++m_pos;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
        const qsizetype size = m_text.size();
        while (true) {
            m_pos = skipPlainBytes(bytes, m_pos, size);
            // Finishes what the block-wise skip left over, so the switch below never meets a plain
            // byte.
            while (m_pos < size && kStringBytes[bytes[m_pos]] == StringByte::plain) {
                ++m_pos;
            }
            if (m_pos >= size) {
                syntaxError("unterminated string");
            }
            switch (kStringBytes[bytes[m_pos]]) {
            case StringByte::quote:
                ++m_pos;
                finish(index, special);
                return;
            case StringByte::control:
                syntaxError("control character in string");
            case StringByte::multiByte:
                checkUtf8Sequence();
                continue;
            case StringByte::escape:
            case StringByte::plain:
                break;
            }
            ++m_pos;
            special = true;
            if (atEnd()) {
                syntaxError("unterminated escape");
            }
            // Taking the character after the backslash here keeps an escaped quote from ending the
            // string.
            const char escape = m_text[m_pos++];
            if (escape == 'u') {
                for (int i = 0; i < 4; ++i) {
                    // Only the four digits are checked; surrogate halves are not matched with each
                    // other.
                    if (atEnd() || hexValue(m_text[m_pos++]) < 0) {
                        syntaxError("bad unicode escape");
                    }
                }
            } else if (!QByteArrayView("\"\\/bfnrt").contains(escape)) {
                syntaxError("unknown escape");
            }
        }
    }

    JsonTape& m_tape;
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

JsonTape JsonTape::parse(QByteArrayView utf8) {
    JsonTape tape;
    tape.load(utf8);
    return tape;
}

// The text must be set before the parser is made, as the parser copies the view. Clearing keeps
// the vector's capacity for the next text. A load that throws leaves the tokens read so far, so
// the tape is fit for reading only after a load that succeeds.
void JsonTape::load(QByteArrayView utf8) {
    m_tokens.clear();
    m_text = utf8;
    JsonTapeParser(*this).parseDocument();
}

JsonTapeValue JsonTape::root() const {
    return JsonTapeValue(this, 0);
}

QByteArrayView JsonTape::bytesOf(qint32 index) const {
    const Token& t = token(index);
    return m_text.sliced(t.begin, t.end - t.begin);
}

bool JsonTapeValue::toBool() const {
    // The parser has checked the whole word, so its first letter decides.
    return isBool() && m_tape->text()[m_tape->token(m_index).begin] == 't';
}

QString JsonTapeValue::toString() const {
    if (!isString()) {
        return {};
    }
    const JsonTape::Token& token = m_tape->token(m_index);
    const QByteArrayView content = m_tape->text().sliced(token.begin + 1, token.end - token.begin - 2);
    if (!token.special) {
        return QString::fromUtf8(content);
    }
    QString out;
    out.reserve(content.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < content.size();) {
        // A plain byte search is enough, as no byte of a multi-byte sequence equals a backslash.
        if (content[i] != '\\') {
            ++i;
            continue;
        }
        out += QString::fromUtf8(content.sliced(runStart, i - runStart));
        const char escape = content[i + 1];
        i += 2;
        switch (escape) {
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u': {
            char16_t code = 0;
            for (int k = 0; k < 4; ++k) {
                code = char16_t(code * 16 + hexValue(content[i + k]));
            }
            out += QChar(code);
            i += 4;
            break;
        }
        // A quote, a backslash and a slash stand for themselves.
        default: out += QLatin1Char(escape); break;
        }
        runStart = i;
    }
    out += QString::fromUtf8(content.sliced(runStart));
    return out;
}

bool JsonTapeValue::isString(QLatin1StringView text) const {
    if (!isString()) {
        return false;
    }
    const JsonTape::Token& token = m_tape->token(m_index);
    if (token.special) {
        return toString() == text;
    }
    // Compares bytes without decoding, which matches a comparison of characters for ASCII text,
    // where Latin-1 and UTF-8 agree.
    return m_tape->text().sliced(token.begin + 1, token.end - token.begin - 2) == QByteArrayView(text.data(), text.size());
}

double JsonTapeValue::toDouble() const {
    if (!isDouble()) {
        return 0;
    }
    const QByteArrayView bytes = m_tape->bytesOf(m_index);
    double value = 0;
    // The result is not checked, since the parser has already converted the same bytes
    // successfully.
    std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    return value;
}

qint64 JsonTapeValue::toInteger(qint64 defaultValue) const {
    if (!isDouble()) {
        return defaultValue;
    }
    // Digits alone are read as an integer first, because a double would round large ones:
    // 9007199254740993 would come out as 9007199254740992.
    if (!m_tape->token(m_index).special) {
        const QByteArrayView bytes = m_tape->bytesOf(m_index);
        qint64 exact = 0;
        const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), exact);
        if (error == std::errc()) {
            return exact;
        }
    }
    const double number = toDouble();
    // 2^63: the first double past the range of qint64.
    constexpr double kLimit = 9223372036854775808.0;
    // Whole numbers written otherwise still count, so 1e3 gives 1000, while 3.5 and
    // 9223372036854775808 give the default. The lower limit itself fits a qint64 and is let
    // through.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= kLimit || number < -kLimit) {
        return defaultValue;
    }
    return qint64(number);
}

JsonTapeObject JsonTapeValue::toObject() const {
    // A value of another type gives an object without a tape, in which every lookup finds nothing.
    return isObject() ? JsonTapeObject(m_tape, m_index) : JsonTapeObject();
}

JsonTapeArray JsonTapeValue::toArray() const {
    return isArray() ? JsonTapeArray(m_tape, m_index) : JsonTapeArray();
}

bool JsonTapeObject::isKey(qint32 keyIndex, QLatin1StringView key) const {
    const JsonTape::Token& name = m_tape->token(keyIndex);
    // Keys are compared as they stand in the text; one with escapes is decoded first.
    if (name.special) {
        return JsonTapeValue(m_tape, keyIndex).isString(key);
    }
    // The length is compared first, so memcmp stays within the name and a mere prefix does not
    // match.
    return name.end - name.begin - 2 == key.size()
           && std::memcmp(m_tape->text().data() + name.begin + 1, key.data(), std::size_t(key.size())) == 0;
}

// Starts at the member after the last one found, which shortens the walk when keys are asked for
// in text order. In {"a":1,"b":2} the keys are tokens 1 and 3: finding a sets the hint to 3, so b
// is found without passing a again. The walk still goes on to the end, for a later repeat.
JsonTapeValue JsonTapeObject::value(QLatin1StringView key) const {
    if (!m_tape) {
        return {};
    }
    const qint32 first = m_index + 1;
    const qint32 end = m_tape->token(m_index).next;
    // A hint at the end, left by finding the last member, sends the search back to the first key.
    const qint32 start = m_hint > first && m_hint < end ? m_hint : first;
    qint32 found = -1;
    // Of repeated keys the last counts: one found from the hint on is later than any
    // before it; only when none is found there do the members before the hint count.
    for (qint32 keyIndex = start; keyIndex < end; keyIndex = m_tape->token(keyIndex + 1).next) {
        if (isKey(keyIndex, key)) {
            found = keyIndex + 1;
        }
    }
    if (found < 0) {
        for (qint32 keyIndex = first; keyIndex < start; keyIndex = m_tape->token(keyIndex + 1).next) {
            if (isKey(keyIndex, key)) {
                found = keyIndex + 1;
            }
        }
    }
    if (found < 0) {
        return {};
    }
    // The token after the value's subtree is the next key or the end, so the hint never points
    // into a nested value. It is written although the method is const.
    m_hint = m_tape->token(found).next;
    return JsonTapeValue(m_tape, found);
}

JsonTapeArray::Iterator JsonTapeArray::begin() const {
    // Without a tape, begin and end are the same, so a loop runs zero times.
    return m_tape ? Iterator(m_tape, m_index + 1) : Iterator(nullptr, 0);
}

JsonTapeArray::Iterator JsonTapeArray::end() const {
    // For an empty array next is m_index + 1, which equals begin().
    return m_tape ? Iterator(m_tape, m_tape->token(m_index).next) : Iterator(nullptr, 0);
}

// Walks the elements on every call, so the cost grows with the length.
qsizetype JsonTapeArray::size() const {
    qsizetype count = 0;
    for (auto it = begin(); it != end(); ++it) {
        ++count;
    }
    return count;
}

// Replaces the value of every member named key, or appends the member if there is none, and copies
// all other bytes unchanged. valueJson and key go in as they stand: the first must be valid JSON,
// the second a name that needs no escaping.
QByteArray replaceJsonMember(QByteArrayView objectText, QLatin1StringView key, QByteArrayView valueJson) {
    const JsonTape tape = JsonTape::parse(objectText);
    const JsonTapeValue root = tape.root();
    if (!root.isObject()) {
        throw FormatError(QStringLiteral("not an object"));
    }
    QByteArray out;
    // The 4 covers a comma, two quotes and a colon.
    out.reserve(objectText.size() + valueJson.size() + key.size() + 4);
    qsizetype copied = 0;
    bool found = false;
    const qint32 end = tape.token(0).next;
    for (qint32 keyIndex = 1; keyIndex < end;) {
        const qint32 valueIndex = keyIndex + 1;
        if (JsonTapeValue(&tape, keyIndex).isString(key)) {
            const JsonTape::Token& value = tape.token(valueIndex);
            // copied marks how much of the input is already dealt with. For {"a":1,"b":2} with key
            // b and value 9, this adds everything up to the 2, then the 9, and moves copied past
            // the 2.
            out += objectText.sliced(copied, value.begin - copied);
            out += valueJson;
            copied = value.end;
            found = true;
        }
        // Steps over the whole value, so keys of nested objects are not touched.
        keyIndex = tape.token(valueIndex).next;
    }
    if (!found) {
        // Before the closing brace of the object.
        const qsizetype close = tape.token(0).end - 1;
        out += objectText.sliced(copied, close - copied);
        // Token 0 is the object itself, so end is 1 for an empty one, which takes no comma: {}
        // becomes {"c":9}, and {"a":1} becomes {"a":1,"c":9}.
        if (end > 1) {
            out += ',';
        }
        out += '"';
        out += QByteArrayView(key.data(), key.size());
        out += "\":";
        out += valueJson;
        copied = close;
    }
    // Adds the rest from the last splice on, with the closing brace and any blanks behind it.
    out += objectText.sliced(copied);
    return out;
}

} // namespace ravolin
