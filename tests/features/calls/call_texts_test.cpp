// The status lines and clock texts of the call screens, and the lines of past calls, in
// both languages.
#include "core/l10n/app_localizations.h"
#include "features/calls/call_texts.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

// The functions under test take the texts as an argument, so these two objects are enough and no
// widget or scope is needed to pick a language.
const AppLocalizationsEn kEnglish;
const AppLocalizationsMn kMongolian;

// One call of callStatusText and the text expected in each language. Problem and reason are
// separate optionals, so a row can set both and show which one decides. The texts are UTF-8 bytes
// and have to go through QString::fromUtf8, or the ellipsis and the Cyrillic letters would not
// compare equal.
struct StatusCase {
    CallPhase phase;
    CallKind kind;
    std::optional<CallProblem> problem;
    std::optional<CallEndReason> reason;
    const char* english;
    const char* mongolian;
};

TEST(CallTexts, TheStatusLineFollowsThePhaseAndAProblemWinsOverTheReason) {
    // The permission row is the one that proves the order: its reason alone would read "Declined",
    // yet the problem's text is expected. The busy and failed rows that set both cannot show it,
    // because problem and reason give the same words there. Hangup, cancelled and no reason at all
    // share "Call ended". The kind changes the text only for an incoming call, where it is the
    // text.
    const StatusCase cases[] = {
        {CallPhase::outgoing, CallKind::voice, {}, {}, "Calling…", "Дуудаж байна…"},
        {CallPhase::incoming, CallKind::video, {}, {}, "Video call", "Видео дуудлага"},
        {CallPhase::incoming, CallKind::voice, {}, {}, "Voice call", "Дуут дуудлага"},
        {CallPhase::connecting, CallKind::video, {}, {}, "Connecting…", "Холбогдож байна…"},
        {CallPhase::reconnecting, CallKind::video, {}, {}, "Reconnecting…", "Дахин холбогдож байна…"},
        {CallPhase::ended, CallKind::video, CallProblem::permission, CallEndReason::declined,
         "Allow the microphone (and the camera for video) in Settings",
         "Тохиргооноос микрофон (видеод камер) ашиглахыг зөвшөөрнө үү"},
        {CallPhase::ended, CallKind::voice, CallProblem::unavailable, {}, "Calls are not available right now",
         "Дуудлага одоогоор боломжгүй байна"},
        {CallPhase::ended, CallKind::voice, CallProblem::network, {}, "No connection. Check the internet and try again",
         "Холболт алга. Интернэтээ шалгаад дахин оролдоно уу"},
        {CallPhase::ended, CallKind::voice, CallProblem::busy, CallEndReason::busy, "Busy", "Завгүй байна"},
        {CallPhase::ended, CallKind::voice, CallProblem::media, {}, "The microphone or camera didn't start",
         "Микрофон эсвэл камер асахгүй байна"},
        {CallPhase::ended, CallKind::voice, CallProblem::refused, {}, "This person can't be called", "Энэ хүн рүү залгах боломжгүй"},
        {CallPhase::ended, CallKind::voice, CallProblem::tooMany, {}, "Too many calls. Try again in a minute",
         "Хэт олон дуудлага. Нэг минутын дараа дахин оролдоно уу"},
        {CallPhase::ended, CallKind::voice, CallProblem::failed, CallEndReason::failed, "Connection lost", "Холболт тасарлаа"},
        {CallPhase::ended, CallKind::voice, {}, CallEndReason::busy, "Busy", "Завгүй байна"},
        {CallPhase::ended, CallKind::voice, {}, CallEndReason::declined, "Declined", "Татгалзлаа"},
        {CallPhase::ended, CallKind::voice, {}, CallEndReason::missed, "No answer", "Хариу өгсөнгүй"},
        {CallPhase::ended, CallKind::voice, {}, CallEndReason::failed, "Connection lost", "Холболт тасарлаа"},
        {CallPhase::ended, CallKind::voice, {}, CallEndReason::hangup, "Call ended", "Дуудлага дууслаа"},
        {CallPhase::ended, CallKind::voice, {}, CallEndReason::cancelled, "Call ended", "Дуудлага дууслаа"},
        {CallPhase::ended, CallKind::voice, {}, {}, "Call ended", "Дуудлага дууслаа"},
    };
    for (const StatusCase& c : cases) {
        // Most rows are in the ended phase, so the phase alone would not tell which row failed;
        // the English text is added for that.
        SCOPED_TRACE(toString(c.phase).toStdString() + " " + c.english);
        // The result is an optional, as the checks after the loop show, so a row also fails when
        // no text comes back at all.
        EXPECT_EQ(callStatusText(kEnglish, c.phase, c.kind, c.problem, c.reason), QString::fromUtf8(c.english));
        EXPECT_EQ(callStatusText(kMongolian, c.phase, c.kind, c.problem, c.reason), QString::fromUtf8(c.mongolian));
    }
    // The clock stands in for a status while a call is connected, and an idle call has none.
    EXPECT_EQ(callStatusText(kEnglish, CallPhase::active, CallKind::video, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(callStatusText(kEnglish, CallPhase::idle, CallKind::voice, std::nullopt, std::nullopt), std::nullopt);
}

TEST(CallTexts, TheClockReadsMinutesUnderAnHourThenHours) {
    // The pairs sit on the edges of the format. Below zero is held at 0:00. Under an hour the
    // minutes are not padded but the seconds are: 765 = 12 * 60 + 45 gives 12:45. From 3600 on the
    // hours come first and the minutes are padded too: 3725 = 3600 + 2 * 60 + 5 gives 1:02:05.
    // 3599 and 3600 are the last value of one form and the first of the other.
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0:00"}, {0, "0:00"}, {7, "0:07"}, {765, "12:45"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {36061, "10:01:01"},
    };
    for (const auto& [seconds, text] : cases) {
        // The seconds are added to the message because two rows expect the same "0:00".
        EXPECT_EQ(formatCallDuration(seconds), QString::fromUtf8(text)) << seconds;
    }
}

TEST(CallTexts, RingingCallsAreAnnouncedWithWhoCallsAndHow) {
    EXPECT_EQ(directRingAnnouncement(kEnglish, QStringLiteral("Saraa"), CallKind::video), QStringLiteral("Saraa, Video call"));
    // Without a name only the kind of call is left, with no comma in front of it.
    EXPECT_EQ(directRingAnnouncement(kEnglish, QString(), CallKind::voice), QStringLiteral("Voice call"));
    // The spaces around the room's name are trimmed before it is joined to the rest.
    EXPECT_EQ(groupRingAnnouncement(kEnglish, QStringLiteral("  Hikers "), QStringLiteral("Ann"), CallKind::voice),
              QStringLiteral("Hikers, Ann is calling, Group voice call"));
    // An empty room name is not dropped as a caller's is: the general words for a group call take
    // its place, so the announcement still starts with what is ringing.
    EXPECT_EQ(groupRingAnnouncement(kMongolian, QString(), QStringLiteral("Ann"), CallKind::video),
              QStringLiteral("Групп дуудлага, Ann дуудаж байна, Групп видео дуудлага"));
    // An empty starter name takes the whole "is calling" part with it, rather than leaving a gap
    // between two commas.
    EXPECT_EQ(groupRingAnnouncement(kEnglish, QStringLiteral("Hikers"), QString(), CallKind::video),
              QStringLiteral("Hikers, Group video call"));
}

// One fixed instant serves every answered entry. The lengths in the expected texts come from
// durationS, not from this time.
const QDateTime kAnswered = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// Builds a one-to-one entry. The arguments are not checked against each other, so a row can pair
// an answered time with a declined reason, or leave the reason out, to see which field decides.
CallLogEntry direct(CallDirection direction, std::optional<CallEndReason> reason, bool answered, CallKind kind = CallKind::voice,
                    qint64 seconds = 0) {
    DirectCallLogEntry entry;
    entry.call.id = QStringLiteral("c1");
    entry.call.kind = kind;
    entry.call.endReason = reason;
    entry.call.answeredAt = answered ? std::optional<QDateTime>(kAnswered) : std::nullopt;
    entry.call.durationS = seconds;
    entry.direction = direction;
    return entry;
}

// Builds a group entry. It sets no end reason: the outcome rests on direction, answered and
// missed, and missed is passed apart from answered so that a row can set both.
CallLogEntry group(CallDirection direction, bool answered, bool missed, CallKind kind = CallKind::voice, qint64 seconds = 0,
                   qint64 people = 1) {
    GroupCallLogEntry entry;
    entry.call.id = QStringLiteral("g1");
    entry.call.kind = kind;
    entry.call.answeredAt = answered ? std::optional<QDateTime>(kAnswered) : std::nullopt;
    entry.call.durationS = seconds;
    entry.call.people = people;
    entry.direction = direction;
    entry.missed = missed;
    return entry;
}

TEST(CallTexts, AHistoryEntrySumsUpWhatBecameOfItsCall) {
    constexpr auto in = CallDirection::incoming;
    constexpr auto out = CallDirection::outgoing;
    // For an unanswered direct call the direction picks the words: missed, cancelled and busy all
    // read "Missed call" when incoming, but each has its own text when outgoing. With neither
    // answer nor reason the entry falls back to the kind and 0:00. For a group call, missed wins
    // even over an answered time. Its length is in minutes and a started one is not lost: 150 s
    // reads 3 min and 20 s reads 1 min. One person and several take different English words.
    const struct {
        CallLogEntry entry;
        const char* english;
        const char* mongolian;
    } cases[] = {
        {direct(in, CallEndReason::missed, false, CallKind::video), "Missed video call", "Аваагүй видео дуудлага"},
        {direct(in, CallEndReason::cancelled, false), "Missed call", "Аваагүй дуудлага"},
        {direct(in, CallEndReason::busy, false), "Missed call", "Аваагүй дуудлага"},
        {direct(out, CallEndReason::missed, false), "Call, no answer", "Хариу өгөөгүй дуудлага"},
        {direct(out, CallEndReason::cancelled, false), "Cancelled call", "Цуцалсан дуудлага"},
        {direct(out, CallEndReason::busy, false), "Call, busy", "Завгүй байсан дуудлага"},
        {direct(in, CallEndReason::declined, false), "Declined call", "Татгалзсан дуудлага"},
        // The answered time decides first, whatever the reason says.
        {direct(in, CallEndReason::declined, true, CallKind::voice, 754), "Voice call · 12:34", "Дуут дуудлага · 12:34"},
        {direct(out, CallEndReason::hangup, true, CallKind::video, 3725), "Video call · 1:02:05", "Видео дуудлага · 1:02:05"},
        {direct(out, std::nullopt, false), "Voice call · 0:00", "Дуут дуудлага · 0:00"},
        {group(in, false, false), "Declined group call", "Татгалзсан групп дуудлага"},
        {group(in, false, true), "Missed group call", "Аваагүй групп дуудлага"},
        {group(in, true, true, CallKind::video), "Missed group video call", "Аваагүй групп видео дуудлага"},
        {group(out, false, false), "Group call · no answer", "Групп дуудлага · хариугүй"},
        {group(out, true, false, CallKind::video, 150, 4), "Group video call · 3 min · 4 people", "Групп видео дуудлага · 3 мин · 4 хүн"},
        {group(in, true, false, CallKind::voice, 20, 1), "Group call · 1 min · 1 person", "Групп дуудлага · 1 мин · 1 хүн"},
    };
    for (const auto& c : cases) {
        // Direct and group rows are mixed in one table, so the trace prints the entry itself.
        SCOPED_TRACE(toString(c.entry).toStdString());
        EXPECT_EQ(callSummaryText(kEnglish, c.entry), QString::fromUtf8(c.english));
        EXPECT_EQ(callSummaryText(kMongolian, c.entry), QString::fromUtf8(c.mongolian));
    }
}

} // namespace
} // namespace ravolin::test
