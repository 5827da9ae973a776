/*
 * Checks the strict JSON parser behind JsonTape, the views that walk its result, and
 * replaceJsonMember, which edits one member of a JSON text in place. Accepted texts are compared
 * value by value with Qt's own parser, so Qt serves as the reference for conversions and defaults.
 * Further tests fix how repeated and nested keys are looked up, which texts are refused with
 * FormatError, and that deep nesting is refused as well. The replacement tests compare whole byte
 * strings, since untouched bytes must survive.
 */
#include "core/util/error.h"
#include "core/json/json_tape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

TEST(JsonTape, AnswersLikeQtsReaderForEachKindOfValue) {
    // Each value sits in a one-element array, so both parsers are asked for the same first
    // element. The numbers include both limits of qint64, one step beyond the upper limit, and a
    // lone surrogate escape among the strings.
    const QList<QByteArray> texts{"[null]", "[true]", "[false]", "[0]", "[-0]", "[7.9]", "[-7.9]", "[1e3]",
                                  "[9223372036854775807]", "[9223372036854775808]", "[-9223372036854775808]",
                                  "[123456789012345678901234567890]", "[5.0]", "[\"\"]", "[\"a\\\"b\\\\c\\/d\\n\"]",
                                  "[\"\\u00e9\\ud83d\\ude00 é\"]", "[\"\\ud800\"]", "[{}]", "[[]]", "[{\"a\":1}]"};
    for (const QByteArray& text : texts) {
        const QJsonValue qt = QJsonDocument::fromJson(text).array().at(0);
        const JsonTape tape = JsonTape::parse(QByteArrayView(text));
        const JsonTapeValue value = *tape.root().toArray().begin();
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(value.isNull(), qt.isNull());
        EXPECT_EQ(value.isBool(), qt.isBool());
        EXPECT_EQ(value.isDouble(), qt.isDouble());
        EXPECT_EQ(value.isString(), qt.isString());
        EXPECT_EQ(value.isArray(), qt.isArray());
        EXPECT_EQ(value.isObject(), qt.isObject());
        EXPECT_EQ(value.toBool(), qt.toBool());
        EXPECT_EQ(value.toString(), qt.toString());
        EXPECT_EQ(value.toDouble(), qt.toDouble());
        // None of the texts holds -1, so this default tells a value that gives no integer, such as
        // 7.9, from a real 0.
        EXPECT_EQ(value.toInteger(-1), qt.toInteger(-1));
        EXPECT_FALSE(value.isUndefined());
    }
}

TEST(JsonTape, LooksUpMembersWithTheLastOfRepeatedKeysWinning) {
    const QByteArray text = R"({"id":5,"peer":{"id":6,"x":[1,{"id":7}]},"esc\u0061ped":1,"id":8})";
    const JsonTape tape = JsonTape::parse(QByteArrayView(text));
    const JsonTapeObject root = tape.root().toObject();
    // The root has id 5 and later 8; the 6 and 7 between them belong to nested objects and must
    // not be picked up.
    EXPECT_EQ(root.value("id"_L1).toInteger(), 8);
    EXPECT_EQ(root.value("peer"_L1).toObject().value("id"_L1).toInteger(), 6);
    EXPECT_EQ(root.value("escaped"_L1).toInteger(), 1);
    EXPECT_TRUE(root.value("missing"_L1).isUndefined());
    // "x" exists only inside "peer", so a lookup must step over nested members.
    EXPECT_FALSE(root.contains("x"_L1));
    const JsonTapeArray list = root.value("peer"_L1).toObject().value("x"_L1).toArray();
    EXPECT_EQ(list.size(), 2);
    QList<qint64> ids;
    for (const JsonTapeValue element : list) {
        // The list mixes 1 with {"id":7}; the plain number is read directly, the object through
        // its id, giving 1 and 7.
        ids << (element.isObject() ? element.toObject().value("id"_L1).toInteger() : element.toInteger());
    }
    EXPECT_EQ(ids, (QList<qint64>{1, 7}));
    // The temporary tape lives until the end of the full expression, so the views taken from it
    // may be used within this line only.
    EXPECT_EQ(JsonTape::parse(QByteArrayView("[]")).root().toArray().size(), 0);

    // Asked in any order, repeated keys still give the last.
    const QByteArray repeated = R"({"a":1,"b":2,"a":3,"c":4,"b":5})";
    const JsonTape again = JsonTape::parse(QByteArrayView(repeated));
    const JsonTapeObject object = again.root().toObject();
    // All orders query the same object, so one lookup must not disturb the next. In "cab", c is
    // the fourth member and the last a is the third: a search that only went on from c would miss
    // it.
    for (const char* order : {"abc", "cba", "bca", "cab", "acb"}) {
        for (const char* key = order; *key; ++key) {
            const qint64 expected = *key == 'a' ? 3 : *key == 'b' ? 5 : 4;
            // The length 1 cuts a single letter out of the order string.
            EXPECT_EQ(object.value(QLatin1StringView(key, 1)).toInteger(), expected) << order << " " << *key;
        }
    }
}

// The parameter is a QByteArray because some cases are not valid UTF-8 and one is a lone NUL byte.
class JsonTapeRefuses : public ::testing::TestWithParam<QByteArray> {};

TEST_P(JsonTapeRefuses, TextsThatAreNotStrictJson) {
    EXPECT_THROW(JsonTape::parse(QByteArrayView(GetParam())), FormatError) << GetParam().toStdString();
}

// Besides broken syntax the list has invalid UTF-8: an overlong form, an encoded surrogate, a code
// point above U+10FFFF and a sequence cut short. 1e400 overflows a double and 1e-400 underflows to
// zero; both are refused. The last case passes its length, as the constructor would otherwise stop
// at the NUL and repeat the empty text.
INSTANTIATE_TEST_SUITE_P(Texts, JsonTapeRefuses,
                         ::testing::Values(QByteArray(""), QByteArray("{"), QByteArray("[1,]"), QByteArray("{\"a\":1,}"),
                                           QByteArray("01"), QByteArray("1."), QByteArray("-"), QByteArray("+1"),
                                           QByteArray("tru"), QByteArray("nul"), QByteArray("'a'"), QByteArray("\"a"),
                                           QByteArray("\"\\x\""), QByteArray("\"\\u12g4\""), QByteArray("\"a\tb\""),
                                           QByteArray("\"\xff\""), QByteArray("\"\xc0\xaf\""), QByteArray("\"\xed\xa0\x80\""),
                                           QByteArray("\"\xf4\x90\x80\x80\""), QByteArray("\"\xe2\x82\""), QByteArray("1 2"),
                                           QByteArray("{1:2}"), QByteArray("[1}"), QByteArray("1e400"), QByteArray("1e-400"),
                                           QByteArray("\0", 1)));

TEST(JsonTape, RefusesNestingBeyondItsBoundInsteadOfRecursingOn) {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_THROW(JsonTape::parse(QByteArrayView(deep)), FormatError);
    // With the case above this places the bound somewhere from 200 up to below 100000 levels.
    const QByteArray fine = QByteArray(200, '[') + QByteArray(200, ']');
    EXPECT_TRUE(JsonTape::parse(QByteArrayView(fine)).root().isArray());
}

TEST(ReplaceJsonMember, ChangesOneValueAndKeepsEveryOtherByte) {
    EXPECT_EQ(replaceJsonMember(R"({"id":5,"online":false,"deleted":false})", "online"_L1, "true"),
              QByteArray(R"({"id":5,"online":true,"deleted":false})"));
    // Spacing, number forms, key order and other keys of an older writer stay.
    EXPECT_EQ(replaceJsonMember(R"( { "online" : {"x":[1]} , "id":1.50e1, "z":"\u00e9" } )", "online"_L1, "false"),
              QByteArray(R"( { "online" : false , "id":1.50e1, "z":"\u00e9" } )"));
    // A missing key is appended before the closing brace, with a comma after the last member.
    EXPECT_EQ(replaceJsonMember(R"({"id":5})", "online"_L1, "true"), QByteArray(R"({"id":5,"online":true})"));
    // An empty object gets no comma, and the blank inside it stays.
    EXPECT_EQ(replaceJsonMember(R"({ })", "online"_L1, "true"), QByteArray(R"({ "online":true})"));
    // Each occurrence is replaced, so a reader sees the new value whether it takes the first or
    // the last.
    EXPECT_EQ(replaceJsonMember(R"({"online":1,"online":2})", "online"_L1, "true"), QByteArray(R"({"online":true,"online":true})"));
    // Valid JSON whose root is not an object is refused just like broken text.
    EXPECT_THROW(replaceJsonMember("[1]", "online"_L1, "true"), FormatError);
    EXPECT_THROW(replaceJsonMember("{", "online"_L1, "true"), FormatError);
}
