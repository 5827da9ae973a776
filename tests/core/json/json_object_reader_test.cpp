#include "core/util/error.h"
#include "core/json/json_object_reader.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

JsonObjectReader<QJsonObject> readerOf(const char* json) {
    return JsonObjectReader(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(JsonObjectReader, RequiredKeysFailWhenMissingNullOrMistyped) {
    const auto in = readerOf(R"({"n":1,"s":"x","nul":null,"o":{},"l":[]})");
    EXPECT_EQ(in.requiredInt("n"_L1), 1);
    EXPECT_EQ(in.requiredString("s"_L1), u"x"_s);
    for (const char* key : {"missing", "nul", "s"}) {
        EXPECT_THROW(in.requiredInt(QLatin1StringView(key)), FormatError) << key;
    }
    for (const char* key : {"missing", "nul", "n"}) {
        EXPECT_THROW(in.requiredString(QLatin1StringView(key)), FormatError) << key;
    }
    EXPECT_THROW(in.requiredObject("l"_L1), FormatError);
    EXPECT_THROW(in.requiredTime("s"_L1), FormatError);
}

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
    EXPECT_THROW(in.flag("bs"_L1), FormatError);
    EXPECT_TRUE(in.listOrEmpty("nul"_L1).isEmpty());
    EXPECT_EQ(in.listOrEmpty("l"_L1).size(), 1);
    EXPECT_THROW(in.listOrEmpty("s"_L1), FormatError);
    EXPECT_THROW(in.optionalObject("l"_L1), FormatError);
}

TEST(JsonObjectReader, TruncatesNumbersTowardZeroAndRefusesThoseBeyond64Bits) {
    const auto in = readerOf(R"({"a":7.9,"b":-7.9,"c":9007199254740993,"d":1e19,"e":-1e300,"f":-0.5})");
    EXPECT_EQ(in.requiredInt("a"_L1), 7);
    EXPECT_EQ(in.requiredInt("b"_L1), -7);
    EXPECT_EQ(in.requiredInt("c"_L1), 9007199254740993LL);
    EXPECT_EQ(in.requiredInt("f"_L1), 0);
    EXPECT_THROW(in.requiredInt("d"_L1), FormatError);
    EXPECT_THROW(in.requiredInt("e"_L1), FormatError);
}
