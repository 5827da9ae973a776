/*
 * Drives JsonWriter through begin, key, value and end calls and compares the text it builds,
 * including commas, nesting, escapes and numbers. Keys come out in the order of the calls, and
 * escaped text is also read back with Qt to show that nothing is lost.
 */
#include "core/json/json_writer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

TEST(JsonWriter, KeepsKeysInWritingOrderWithoutBlanks) {
    JsonWriter writer;
    writer.beginObject();
    writer.field("zeta"_L1, qint64(1));
    writer.field("alpha"_L1, u"x"_s);
    // An empty optional given to field writes null; fieldIfPresent leaves the key out altogether,
    // so "absent" does not appear below.
    writer.field("missing"_L1, std::optional<QString>());
    writer.fieldIfPresent("absent"_L1, std::optional<qint64>());
    writer.key("list"_L1);
    writer.beginArray();
    writer.value(true);
    writer.beginObject();
    writer.endObject();
    writer.beginArray();
    writer.endArray();
    // Written as a subtraction because the literal 9223372036854775808 does not fit a signed
    // 64-bit integer before the minus is applied.
    writer.value(-9223372036854775807LL - 1);
    writer.endArray();
    writer.field("real"_L1, 0.5);
    writer.endObject();
    EXPECT_EQ(writer.text(), uR"({"zeta":1,"alpha":"x","missing":null,"list":[true,{},[],-9223372036854775808],"real":0.5})"_s);
}

TEST(JsonWriter, EscapesLikeAStandardEncoderAndStaysReadable) {
    // Quotes, backslashes and control characters are escaped, while the slash, é and the emoji
    // stay as they are.
    const QString text = u"q\" b\\ \n\t\x01 / é 😀"_s;
    EXPECT_EQ(JsonWriter::quoted(text), uR"("q\" b\\ \n\t\u0001 / é 😀")"_s);

    // Half of a surrogate pair has no UTF-8 form: it is written as an escape.
    const QString lone = QString(QChar(0xd800)) + u'x';
    EXPECT_EQ(JsonWriter::quoted(lone), uR"("\ud800x")"_s);

    JsonWriter writer;
    writer.beginObject();
    writer.field("t"_L1, text);
    writer.endObject();
    const QJsonObject back = QJsonDocument::fromJson(writer.text().toUtf8()).object();
    EXPECT_EQ(back.value("t"_L1).toString(), text);
}

TEST(JsonWriter, WritesNonFiniteRealsAsNull) {
    JsonWriter writer;
    writer.beginArray();
    // JSON has no form for infinity or NaN, so null keeps the text parseable.
    writer.value(std::numeric_limits<double>::infinity());
    writer.value(std::numeric_limits<double>::quiet_NaN());
    writer.endArray();
    EXPECT_EQ(writer.text(), u"[null,null]"_s);
}
