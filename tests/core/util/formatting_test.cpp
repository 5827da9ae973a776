/*
 * Checks the helpers that turn moments, waits and typed text into what the user reads, and the
 * parser that reads date-times. Most tests walk a table of cases and compare the English and
 * Mongolian results side by side. Expected moments are mostly built in the machine's local zone,
 * so the results hold wherever the tests run. Only the clock-change test needs a certain zone and
 * sets it for the whole process while it runs.
 */
#include "core/l10n/app_localizations.h"
#include "core/util/date_formats.h"
#include "core/util/date_time_parse.h"
#include "core/util/email_validator.h"
#include "core/util/relative_time.h"
#include "core/util/retry_wait_text.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

const AppLocalizationsEn kEnglish;
const AppLocalizationsMn kMongolian;

// Without a zone argument Qt takes these values as local time, which is what the formatted texts
// show.
QDateTime local(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

TEST(FormatRelativeTime, NamesHowLongAgoInBothLanguages) {
    struct Case {
        QDateTime now;
        QDateTime moment;
        const char* english;
        const char* mongolian;
    };
    const QDateTime afternoon = local(2025, 3, 15, 14, 0);
    const QDateTime pastMidnight = local(2025, 3, 15, 0, 20);
    // Units are cut, not rounded: 59 min 59 s stays "59 min" and 3 h 10 min is "3 h". A moment
    // five minutes ahead counts as "Just now". At 00:20, 22:50 is only 90 minutes back but lies on
    // the day before, so it reads "Yesterday" and not "1 h". The year appears only when it differs
    // from the current one.
    const Case cases[] = {
        {afternoon, afternoon.addSecs(-59), "Just now", "Дөнгөж сая"},
        {afternoon, afternoon.addSecs(5 * 60), "Just now", "Дөнгөж сая"},
        {afternoon, afternoon.addSecs(-60), "1 min", "1 мин"},
        {afternoon, afternoon.addSecs(-(59 * 60 + 59)), "59 min", "59 мин"},
        {afternoon, afternoon.addSecs(-(3 * 3600 + 10 * 60)), "3 h", "3 цаг"},
        {afternoon, local(2025, 1, 1, 12, 0), "01.01", "01.01"},
        {afternoon, local(2024, 12, 31, 23, 0), "2024.12.31", "2024.12.31"},
        // Minutes come before the day boundary; hours only within today.
        {pastMidnight, local(2025, 3, 14, 23, 50), "30 min", "30 мин"},
        {pastMidnight, local(2025, 3, 14, 22, 50), "Yesterday", "Өчигдөр"},
        {pastMidnight, local(2025, 3, 14, 0, 0), "Yesterday", "Өчигдөр"},
        {pastMidnight, local(2025, 3, 13, 23, 59), "03.13", "03.13"},
    };
    for (const Case& c : cases) {
        const QString label = c.moment.toString(Qt::ISODate) + QStringLiteral(" at ") + c.now.toString(Qt::ISODate);
        EXPECT_EQ(formatRelativeTime(kEnglish, c.moment, c.now), QString::fromUtf8(c.english)) << label.toStdString();
        EXPECT_EQ(formatRelativeTime(kMongolian, c.moment, c.now), QString::fromUtf8(c.mongolian)) << label.toStdString();
    }
}

namespace {

// Puts the process in zone for as long as it lives.
class LocalZone {
public:
    // Notes whether TZ was set at all, because its value alone may not tell an unset variable from
    // an empty one.
    explicit LocalZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; without this, local time could go on using the
        // previous zone. It affects the whole process, so no other thread should be working with
        // local time meanwhile.
        tzset();
    }
    ~LocalZone() {
        if (m_had) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    // A copy would put the old zone back when it is destroyed, while the first object still needs
    // its own.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace

TEST(FormatRelativeTime, YesterdayIsTheCalendarDayAcrossClockChanges) {
    // Must come before the calls to local(), which depend on the zone. From 29 March 23:30 to 31
    // March 00:20 only 23 h 50 min pass, yet that is two calendar days back, so the date is shown.
    const LocalZone berlin("Europe/Berlin");
    // 30 March 2025 had 23 hours, 26 October 2025 had 25.
    EXPECT_EQ(formatRelativeTime(kEnglish, local(2025, 3, 29, 23, 30), local(2025, 3, 31, 0, 20)), QStringLiteral("03.29"));
    EXPECT_EQ(formatRelativeTime(kEnglish, local(2025, 3, 30, 0, 30), local(2025, 3, 31, 0, 20)), QStringLiteral("Yesterday"));
    // The opposite case: with the extra hour 24 h 50 min have passed, more than a full day, but
    // the calendar says yesterday.
    EXPECT_EQ(formatRelativeTime(kEnglish, local(2025, 10, 26, 0, 30), local(2025, 10, 27, 0, 20)), QStringLiteral("Yesterday"));
    EXPECT_EQ(formatRelativeTime(kEnglish, local(2025, 10, 25, 23, 30), local(2025, 10, 27, 0, 20)), QStringLiteral("10.25"));
}

TEST(FormatRelativeTime, ReadsTheClockAndComparesMomentsInAnyZone) {
    test::FakeTime clock;
    // The offset changes only how the moment is written. If clock faces were compared instead, the
    // result would be hours off; 90 s must give one whole minute.
    const QDateTime ninetySecondsAgo = clock.now().addSecs(-90).toOffsetFromUtc(5 * 3600);
    EXPECT_EQ(formatRelativeTime(kEnglish, ninetySecondsAgo, clock), QStringLiteral("1 min"));
}

TEST(RetryWaitText, RoundsUpToWholeMinutesThenHours) {
    struct Case {
        std::optional<std::chrono::milliseconds> wait;
        const char* english;
        const char* mongolian;
    };
    // Minutes round up first, then hours from those minutes: 59 min 10 s becomes 60 minutes and so
    // 1 hour, and 2 h 1 s becomes 121 minutes and so 3 hours. The half second in 60500 ms is
    // enough for a second minute, and a wait of zero still reads as 1 minute.
    const Case cases[] = {
        {0ms, "in about 1 minute", "1 орчим минутын дараа"},
        {30s, "in about 1 minute", "1 орчим минутын дараа"},
        {60s, "in about 1 minute", "1 орчим минутын дараа"},
        {61s, "in about 2 minutes", "2 орчим минутын дараа"},
        {60500ms, "in about 2 minutes", "2 орчим минутын дараа"},
        {59min + 10s, "in about 1 hour", "1 орчим цагийн дараа"},
        {60min, "in about 1 hour", "1 орчим цагийн дараа"},
        {2h + 1s, "in about 3 hours", "3 орчим цагийн дараа"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(retryWaitText(kEnglish, c.wait), QString::fromUtf8(c.english)) << c.wait->count();
        EXPECT_EQ(retryWaitText(kMongolian, c.wait), QString::fromUtf8(c.mongolian)) << c.wait->count();
    }
    // No known wait gives no text, unlike a wait of zero.
    EXPECT_EQ(retryWaitText(kEnglish, std::nullopt), std::nullopt);
}

TEST(TryParseDateTime, ReadsIsoDateTimesAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    const QDateTime utc(QDate(2024, 3, 7), QTime(9, 5), Qt::UTC);
    // Offsets are taken off to reach the same moment: 14:35 at +05:30 and 01:05 at -0800 are both
    // 09:05 UTC. Digits beyond milliseconds are cut, so .123456 adds 123 ms. Text without an
    // offset is read as local time, and missing time parts count as zero. 29 February passes in
    // 2024 but not in 2023.
    const Case cases[] = {
        {"2024-03-07T09:05:00Z", utc},
        {"2024-03-07T09:05:00.123456Z", utc.addMSecs(123)},
        {"2024-03-07T09:05:00,5z", utc.addMSecs(500)},
        {"20240307T090500Z", utc},
        {"2024-03-07T14:35:00+05:30", utc},
        {"2024-03-07T01:05:00-0800", utc},
        {"2024-03-07 09:05", local(2024, 3, 7, 9, 5)},
        {"2024-03-07T09", local(2024, 3, 7, 9, 0)},
        {"2024-03-07", local(2024, 3, 7, 0, 0)},
        {"2024-02-29T00:00:00Z", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-03-07T24:00:00", std::nullopt},
        {"2024-03-07T09:60", std::nullopt},
        {"2024-03-07T09:05:00+24:00", std::nullopt},
        {"2024-03-07T09:05:00 UTC", std::nullopt},
        {"07.03.2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> parsed = tryParseDateTime(QString::fromLatin1(c.text));
        // Ends the test when only one side has a value, so the expected moment below is never read
        // from an empty optional.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            // Compares moments, not clock faces, so a result kept in another offset still equals
            // the UTC value.
            EXPECT_EQ(*parsed, *c.expected) << c.text << " gave " << parsed->toString(Qt::ISODateWithMs).toStdString();
        }
    }
}

TEST(ValidateEmail, NeedsOneAtSignADotAfterItAndNoBlanks) {
    struct Case {
        std::optional<QString> value;
        const char* english;
        const char* mongolian;
    };
    // A null text means the address is accepted. Blanks around it are ignored, and nothing but
    // blanks counts as no entry, with its own message; a blank inside makes the address invalid.
    const Case cases[] = {
        {std::nullopt, "Enter your email", "Имэйлээ оруулна уу"},
        {QStringLiteral("   "), "Enter your email", "Имэйлээ оруулна уу"},
        {QStringLiteral("  user@example.com "), nullptr, nullptr},
        {QStringLiteral("a@b.c"), nullptr, nullptr},
        {QStringLiteral("user@example"), "Enter a valid email", "Имэйл буруу байна"},
        {QStringLiteral("us@er@example.com"), "Enter a valid email", "Имэйл буруу байна"},
        {QStringLiteral("us er@example.com"), "Enter a valid email", "Имэйл буруу байна"},
        {QStringLiteral("@example.com"), "Enter a valid email", "Имэйл буруу байна"},
    };
    for (const Case& c : cases) {
        // Maps the null pointer to an empty optional, since building a QString from it would give
        // an empty text and not a missing one.
        const auto expect = [](const char* text) { return text ? std::optional(QString::fromUtf8(text)) : std::nullopt; };
        const std::string label = c.value.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(validateEmail(kEnglish, c.value), expect(c.english)) << label;
        EXPECT_EQ(validateEmail(kMongolian, c.value), expect(c.mongolian)) << label;
    }
}

TEST(DateFormats, ShowTheMomentInLocalTime) {
    const QDateTime moment = local(2024, 3, 7, 9, 5);
    EXPECT_EQ(monthDayTimeFormat().format(moment), QStringLiteral("03.07 09:05"));
    EXPECT_EQ(timeOfDayFormat().format(moment), QStringLiteral("09:05"));
    EXPECT_EQ(fullDateFormat().format(moment), QStringLiteral("2024.03.07"));
    EXPECT_EQ(monthDayFormat().format(moment), QStringLiteral("03.07"));
    // The same moment held in UTC must still print the local time.
    EXPECT_EQ(timeOfDayFormat().format(moment.toUTC()), QStringLiteral("09:05"));
}
