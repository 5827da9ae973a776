/*
 * Checks how Timestamp reads ISO 8601 texts and writes them back in UTC. A table of texts goes
 * through parse and toIsoString, with nullptr marking those that must be refused. Two further
 * tests cover texts without an offset, which are taken as local time, and the microseconds that
 * set Timestamp apart from QDateTime.
 */
#include "core/json/timestamp.h"

#include <gtest/gtest.h>

using namespace ravolin;

namespace {

struct ParseCase {
    const char16_t* text;
    const char16_t* utc; // nullptr: the text must not parse
};

} // namespace

class TimestampParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TimestampParse, ReadsIsoTextsAndWritesUtcWithThreeOrSixFractionDigits) {
    const auto& [text, utc] = GetParam();
    const auto parsed = Timestamp::parse(QStringView(text));
    // For a refused text the test must stop here, since the code below dereferences the result.
    if (!utc) {
        EXPECT_FALSE(parsed) << QString::fromUtf16(text).toStdString();
        return;
    }
    ASSERT_TRUE(parsed) << QString::fromUtf16(text).toStdString();
    EXPECT_EQ(parsed->toIsoString(), QString::fromUtf16(utc));
}

// Offsets are subtracted to reach UTC: 00:30 at -0815 becomes 08:45, and 01:00 at +03 becomes
// 22:00 on the day before. The output has six fraction digits only if the last three are not all
// zero, so .123000 gives .123. The 1969 case lies one microsecond before the Unix epoch, where
// rounding towards zero would lose it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimestampParse,
    ::testing::Values(
        ParseCase{u"2024-05-01T08:30:00Z", u"2024-05-01T08:30:00.000Z"},
        ParseCase{u"2024-05-01T08:30:00.5Z", u"2024-05-01T08:30:00.500Z"},
        ParseCase{u"2024-05-01T08:30:00.123456Z", u"2024-05-01T08:30:00.123456Z"},
        ParseCase{u"2024-05-01T08:30:00.123000Z", u"2024-05-01T08:30:00.123Z"},
        ParseCase{u"2024-05-01 08:30Z", u"2024-05-01T08:30:00.000Z"},
        ParseCase{u"2024-05-01T10:30:00+02:00", u"2024-05-01T08:30:00.000Z"},
        ParseCase{u"2024-05-01T00:30:00-0815", u"2024-05-01T08:45:00.000Z"},
        ParseCase{u"2024-05-01T01:00:00+03", u"2024-04-30T22:00:00.000Z"},
        ParseCase{u"2024-02-29T00:00:00Z", u"2024-02-29T00:00:00.000Z"},
        ParseCase{u"1969-12-31T23:59:59.999999Z", u"1969-12-31T23:59:59.999999Z"},
        ParseCase{u"0001-01-01T00:00:00Z", u"0001-01-01T00:00:00.000Z"},
        // Seven fraction digits, impossible dates and times, and other shapes.
        ParseCase{u"2024-05-01T08:30:00.1234567Z", nullptr},
        ParseCase{u"2023-02-29T00:00:00Z", nullptr},
        ParseCase{u"2024-13-01T00:00:00Z", nullptr},
        ParseCase{u"2024-05-01T24:00:00Z", nullptr},
        ParseCase{u"2024-05-01T08:60:00Z", nullptr},
        ParseCase{u"2024-05-01T08:30:00.Z", nullptr},
        ParseCase{u"2024-05-01T08:30:00Zjunk", nullptr},
        ParseCase{u"2024-05-01T08:30:00+25:00", nullptr},
        ParseCase{u"2024-5-1", nullptr},
        ParseCase{u"", nullptr},
        ParseCase{u"yesterday", nullptr}));

TEST(Timestamp, ADateAloneOrATimeWithoutOffsetIsLocalTime) {
    const auto date = Timestamp::parse(u"2024-05-01");
    ASSERT_TRUE(date);
    // The expected value is built from local time as well, so the test holds in whatever time zone
    // it runs.
    EXPECT_EQ(date->toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime).toUTC());

    const auto local = Timestamp::parse(u"2024-05-01T08:30:00.250");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 250), Qt::LocalTime).toUTC());
}

TEST(Timestamp, KeepsMicrosecondsThatQDateTimeWouldDrop) {
    const auto earlier = Timestamp::parse(u"2024-05-01T08:30:00.000001Z");
    const auto later = Timestamp::parse(u"2024-05-01T08:30:00.000002Z");
    ASSERT_TRUE(earlier && later);
    // QDateTime counts milliseconds, so both instants would be equal there; here they must differ
    // by exactly one microsecond.
    EXPECT_LT(*earlier, *later);
    EXPECT_EQ(later->micros() - earlier->micros(), 1);
    // A QDateTime has no microseconds to give, so 7 ms are written with three digits, zero-padded
    // to .007.
    EXPECT_EQ(Timestamp::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 7), Qt::UTC)).toIsoString(),
              QStringLiteral("2024-05-01T08:30:00.007Z"));
}
