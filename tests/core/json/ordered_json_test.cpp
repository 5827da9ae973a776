/*
 * Tests OrderedJson, a JSON value that is parsed, changed and written back with its key order and
 * number spelling intact. The tests parse a text, sometimes set a member, and compare the output
 * of toText character by character. They also cover integer reading, string decoding, and the
 * refusal of malformed or too deeply nested input with FormatError.
 */
#include "core/json/format_error.h"
#include "core/json/ordered_json.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

TEST(OrderedJson, WritesBackExactlyWhatItReadInCompactForm) {
    // 1.50e+3 and the 30-digit integer would both change if they went through a double, so numbers
    // must keep their written form.
    const QString stored = uR"({"id":5,"displayName":"Ana \"A\"","bio":null,"avatar":{"id":"m","url":"u","expiresAt":"t"},"n":1.50e+3,"big":123456789012345678901234567890,"deleted":false,"online":true})"_s;
    EXPECT_EQ(OrderedJson::parse(stored).toText(), stored);
    // Blanks between tokens are dropped, yet "b" stays before "a": keys are not sorted.
    EXPECT_EQ(OrderedJson::parse(u" [ 1 , {\"b\" : 2 ,\"a\":[]} ] "_s).toText(), u"[1,{\"b\":2,\"a\":[]}]"_s);
}

TEST(OrderedJson, SetKeepsTheKeysPlaceOrAppendsIt) {
    OrderedJson peer = OrderedJson::parse(uR"({"id":5,"online":false,"deleted":false})"_s);
    peer.set(u"online", OrderedJson::fromBool(true));
    EXPECT_EQ(peer.toText(), uR"({"id":5,"online":true,"deleted":false})"_s);

    OrderedJson old = OrderedJson::parse(uR"({"id":5,"displayName":"A"})"_s);
    // The key is missing here, so it goes to the end; in the case above it was replaced between
    // its neighbours.
    old.set(u"online", OrderedJson::fromBool(true));
    EXPECT_EQ(old.toText(), uR"({"id":5,"displayName":"A","online":true})"_s);
}

TEST(OrderedJson, ReadsWholeNumbersAsIntegers) {
    EXPECT_EQ(OrderedJson::parse(u"42"_s).toInteger(), 42);
    EXPECT_EQ(OrderedJson::parse(u"-9223372036854775808"_s).toInteger(), std::numeric_limits<qint64>::min());
    // What counts is the value, not the spelling: 5.0 and 1e3 are whole and give 5 and 1000.
    EXPECT_EQ(OrderedJson::parse(u"5.0"_s).toInteger(), 5);
    EXPECT_EQ(OrderedJson::parse(u"1e3"_s).toInteger(), 1000);
    // A fraction, a number beyond 64 bits and a quoted number give an empty result instead of
    // throwing, unlike the integer readings of JsonObjectReader.
    EXPECT_FALSE(OrderedJson::parse(u"5.5"_s).toInteger());
    EXPECT_FALSE(OrderedJson::parse(u"1e300"_s).toInteger());
    EXPECT_FALSE(OrderedJson::parse(u"\"5\""_s).toInteger());
}

// Takes bytes, not a QString, so that invalid UTF-8 can reach the parser.
class OrderedJsonRefuses : public ::testing::TestWithParam<QByteArray> {};

TEST_P(OrderedJsonRefuses, TextsThatAreNotStrictJson) {
    EXPECT_THROW(OrderedJson::parse(QByteArrayView(GetParam())), FormatError) << GetParam().toStdString();
}

// The explicit length in the last case keeps the NUL byte, which would otherwise end the text and
// leave it empty.
INSTANTIATE_TEST_SUITE_P(Texts, OrderedJsonRefuses,
                         ::testing::Values(QByteArray(""), QByteArray("{"), QByteArray("[1,]"), QByteArray("{\"a\":1,}"),
                                           QByteArray("01"), QByteArray("1."), QByteArray("-"), QByteArray("+1"),
                                           QByteArray("tru"), QByteArray("nul"), QByteArray("'a'"), QByteArray("\"a"),
                                           QByteArray("\"\\x\""), QByteArray("\"\\u12g4\""), QByteArray("\"a\tb\""),
                                           QByteArray("\"\xff\""), QByteArray("\"\xc0\xaf\""), QByteArray("1 2"),
                                           QByteArray("{1:2}"), QByteArray("[1}"), QByteArray("\0", 1)));

TEST(OrderedJson, RefusesNestingBeyondItsBoundInsteadOfRecursingOn) {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_THROW(OrderedJson::parse(QByteArrayView(deep)), FormatError);
    const QByteArray fine = QByteArray(200, '[') + QByteArray(200, ']');
    // 200 opening and 200 closing brackets come back as 400 characters, so writing copes with this
    // depth too.
    EXPECT_EQ(OrderedJson::parse(QByteArrayView(fine)).toText().size(), 400);
}

TEST(OrderedJson, DecodesEscapesAndKeepsUnicode) {
    // é comes once as an escape and once as its two UTF-8 bytes, and the surrogate pair joins into
    // one emoji.
    const OrderedJson value = OrderedJson::parse(QByteArrayView("\"\\u00e9\\ud83d\\ude00\\/\xc3\xa9\""));
    EXPECT_EQ(value.stringValue(), u"é😀/é"_s);
    // Strings, unlike numbers, do not keep their spelling: escapes that are not needed come back
    // as plain characters.
    EXPECT_EQ(value.toText(), u"\"é😀/é\""_s);
}
