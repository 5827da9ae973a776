// The status lines and clock texts of the call screens, in both languages.
#include "core/l10n/app_localizations.h"
#include "features/calls/call_texts.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

const AppLocalizationsEn kEnglish;
const AppLocalizationsMn kMongolian;

struct StatusCase {
    CallPhase phase;
    CallKind kind;
    std::optional<CallProblem> problem;
    std::optional<CallEndReason> reason;
    const char* english;
    const char* mongolian;
};

TEST(CallTexts, TheStatusLineFollowsThePhaseAndAProblemWinsOverTheReason) {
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
        SCOPED_TRACE(toString(c.phase).toStdString() + " " + c.english);
        EXPECT_EQ(callStatusText(kEnglish, c.phase, c.kind, c.problem, c.reason), QString::fromUtf8(c.english));
        EXPECT_EQ(callStatusText(kMongolian, c.phase, c.kind, c.problem, c.reason), QString::fromUtf8(c.mongolian));
    }
    // The clock stands in for a status while a call is connected, and an idle call has none.
    EXPECT_EQ(callStatusText(kEnglish, CallPhase::active, CallKind::video, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(callStatusText(kEnglish, CallPhase::idle, CallKind::voice, std::nullopt, std::nullopt), std::nullopt);
}

TEST(CallTexts, TheClockReadsMinutesUnderAnHourThenHours) {
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0:00"}, {0, "0:00"}, {7, "0:07"}, {765, "12:45"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {36061, "10:01:01"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(callClockText(seconds), QString::fromUtf8(text)) << seconds;
    }
}

TEST(CallTexts, RingingCallsAreAnnouncedWithWhoCallsAndHow) {
    EXPECT_EQ(directRingAnnouncement(kEnglish, QStringLiteral("Saraa"), CallKind::video), QStringLiteral("Saraa, Video call"));
    EXPECT_EQ(directRingAnnouncement(kEnglish, QString(), CallKind::voice), QStringLiteral("Voice call"));
    EXPECT_EQ(groupRingAnnouncement(kEnglish, QStringLiteral("  Hikers "), QStringLiteral("Ann"), CallKind::voice),
              QStringLiteral("Hikers, Ann is calling, Group voice call"));
    EXPECT_EQ(groupRingAnnouncement(kMongolian, QString(), QStringLiteral("Ann"), CallKind::video),
              QStringLiteral("Групп дуудлага, Ann дуудаж байна, Групп видео дуудлага"));
    EXPECT_EQ(groupRingAnnouncement(kEnglish, QStringLiteral("Hikers"), QString(), CallKind::video),
              QStringLiteral("Hikers, Group video call"));
}

} // namespace
} // namespace ravolin::test
