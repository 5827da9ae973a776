/*
 * Pins down how JsonObjectReader turns the keys of a JSON object into typed values, and which
 * inputs it refuses with FormatError. The first two tests read Qt objects built by readerOf and
 * set the required readings against the optional ones: a missing or null key fails in the former
 * and gives an empty result in the latter, while a wrong type fails in both. The last test runs
 * one table of integers through a tape-backed and a Qt-backed reader, so the two must agree on
 * values and on messages.
 */
#include "core/util/error.h"
#include "core/json/json_object_reader.h"

#include "core/json/json_tape.h"

#include <QJsonDocument>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

JsonObjectReader<QJsonObject> readerOf(const char* json) {
    // The template argument is deduced from the QJsonObject. Malformed text would give an empty
    // object here, so a typo in a literal shows up as missing keys, not as a parse error.
    return JsonObjectReader(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(JsonObjectReader, RequiredKeysFailWhenMissingNullOrMistyped) {
    const auto in = readerOf(R"({"n":1,"s":"x","nul":null,"o":{},"l":[]})");
    EXPECT_EQ(in.requiredInt("n"_L1), 1);
    EXPECT_EQ(in.requiredString("s"_L1), u"x"_s);
    // "s" is present but holds text, so it stands for the mistyped case; below, "n" plays that
    // part for strings.
    for (const char* key : {"missing", "nul", "s"}) {
        EXPECT_THROW(in.requiredInt(QLatin1StringView(key)), FormatError) << key;
    }
    for (const char* key : {"missing", "nul", "n"}) {
        EXPECT_THROW(in.requiredString(QLatin1StringView(key)), FormatError) << key;
    }
    EXPECT_THROW(in.requiredObject("l"_L1), FormatError);
    // "x" has the right JSON type but is no time, so the text itself must be checked too.
    EXPECT_THROW(in.requiredTime("s"_L1), FormatError);
}

// Null counts as absent, but a wrong type still throws, so bad data is not mistaken for a key left
// out.
TEST(JsonObjectReader, OptionalKeysGiveNoneForMissingOrNullAndFailOnOtherTypes) {
    const auto in = readerOf(R"({"n":2,"s":"x","nul":null,"l":[1],"b":true,"bs":"true"})");
    EXPECT_EQ(in.optionalInt("missing"_L1), std::nullopt);
    EXPECT_EQ(in.optionalInt("nul"_L1), std::nullopt);
    EXPECT_EQ(in.optionalString("s"_L1), u"x"_s);
    EXPECT_THROW(in.optionalString("n"_L1), FormatError);
    EXPECT_THROW(in.optionalInt("s"_L1), FormatError);
    EXPECT_FALSE(in.flag("missing"_L1));
    EXPECT_FALSE(in.flag("nul"_L1));
    EXPECT_TRUE(in.flag("b"_L1));
    // The text "true" is not converted to a boolean.
    EXPECT_THROW(in.flag("bs"_L1), FormatError);
    EXPECT_TRUE(in.listOrEmpty("nul"_L1).isEmpty());
    EXPECT_EQ(in.listOrEmpty("l"_L1).size(), 1);
    EXPECT_THROW(in.listOrEmpty("s"_L1), FormatError);
    EXPECT_THROW(in.optionalObject("l"_L1), FormatError);
}

// What reading one integer key gives: the integer, or a failure with its reason.
struct IntegerCase {
    // Raw JSON spliced into the object as it stands: 3 is a number, while "3" with its own quotes
    // is a string.
    const char* json;
    std::optional<qint64> expected;
    // The reason that stands before ": seq" in the message; nullptr when a value is expected.
    const char* problem;
};

// Both kinds of object (Qt's, for bodies and frames; the tape's, for stored texts) read
// integers alike: whole numbers exactly, to the edges of 64 bits; anything with a
// fraction, beyond 64 bits or not a number refused.
TEST(JsonObjectReader, ReadsWholeNumbersExactlyAndRefusesFractionsAndNumbersBeyond64Bits) {
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992, so it shows that
    // integers do not pass through one. 9223372036854775808 is one above the largest qint64.
    const IntegerCase cases[] = {
        {"3", 3, nullptr},
        {"0", 0, nullptr},
        {"-0", 0, nullptr},
        {"-7", -7, nullptr},
        {"3.0", 3, nullptr},
        {"1e3", 1000, nullptr},
        {"9007199254740993", 9007199254740993LL, nullptr},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), nullptr},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), nullptr},
        {"3.5", std::nullopt, "not an integer"},
        {"7.9", std::nullopt, "not an integer"},
        {"-0.5", std::nullopt, "not an integer"},
        {"-7.9", std::nullopt, "not an integer"},
        {"1e-300", std::nullopt, "not an integer"},
        {"1e300", std::nullopt, "number out of range"},
        {"-1e300", std::nullopt, "number out of range"},
        {"1e19", std::nullopt, "number out of range"},
        {"9223372036854775808", std::nullopt, "number out of range"},
        {R"("NaN")", std::nullopt, "not a number"},
        {R"("Infinity")", std::nullopt, "not a number"},
        {R"("-Infinity")", std::nullopt, "not a number"},
        {R"("3")", std::nullopt, "not a number"},
        {"true", std::nullopt, "not a number"},
    };
    for (const IntegerCase& c : cases) {
        const QByteArray json = QByteArray(R"({"seq":)") + c.json + '}';
        const JsonTape tape = JsonTape::parse(QByteArrayView(json));
        const JsonObjectReader<JsonTapeObject> fromTape(tape.root().toObject());
        const JsonObjectReader<QJsonObject> fromQt(QJsonDocument::fromJson(json).object());
        const auto readTape = [&] { return fromTape.requiredInt("seq"_L1); };
        // If the optional were empty, value() would throw std::bad_optional_access, which the
        // catch below does not take, so the test would fail.
        const auto readQt = [&] { return fromQt.optionalInt("seq"_L1).value(); };
        // The two lambdas have different types; std::function gives both pairs one type, which the
        // braced list needs.
        for (const auto& [reader, read] : {std::pair{"tape", std::function<qint64()>(readTape)},
                                           std::pair{"qt", std::function<qint64()>(readQt)}}) {
            if (c.expected) {
                EXPECT_EQ(read(), *c.expected) << reader << ' ' << c.json;
                continue;
            }
            try {
                const qint64 value = read();
                ADD_FAILURE() << reader << ' ' << c.json << " read as " << value;
            } catch (const FormatError& error) {
                // The key is named; the value never reaches the message.
                EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromLatin1(c.problem) + u": seq"_s) << reader << ' ' << c.json;
            }
        }
    }
}
