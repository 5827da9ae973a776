/*
 * Turns call states, problems, durations and log entries into the lines a user reads, choosing
 * between an English and a Mongolian literal at each spot. A live call goes from its phase to a
 * status line, and its problem or end reason counts only once it has ended. A past call goes from
 * its log entry through std::visit to an outcome or a group summary, and from there to text.
 * Nothing is cached, so a caller has to ask again after a language change.
 */
#include "features/calls/call_texts.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/error_texts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// Most minutes a group call line shows.
constexpr qint64 kMaxCallMinutes = 1'048'576;

// Both literals must end in a null character, since fromUtf16 finds the length itself. Whatever is
// not Mongolian reads English.
QString pick(const AppLocalizations& texts, const char16_t* english, const char16_t* mongolian) {
    return QString::fromUtf16(isMongolian(texts) ? mongolian : english);
}

QString problemText(const AppLocalizations& texts, CallProblem problem) {
    switch (problem) {
    case CallProblem::permission:
        return pick(texts, u"Allow the microphone (and the camera for video) in Settings",
                    u"Тохиргооноос микрофон (видеод камер) ашиглахыг зөвшөөрнө үү");
    case CallProblem::unavailable:
        return pick(texts, u"Calls are not available right now", u"Дуудлага одоогоор боломжгүй байна");
    case CallProblem::network:
        return pick(texts, u"No connection. Check the internet and try again",
                    u"Холболт алга. Интернэтээ шалгаад дахин оролдоно уу");
    case CallProblem::busy: return pick(texts, u"Busy", u"Завгүй байна");
    case CallProblem::media: return pick(texts, u"The microphone or camera didn't start", u"Микрофон эсвэл камер асахгүй байна");
    case CallProblem::refused: return pick(texts, u"This person can't be called", u"Энэ хүн рүү залгах боломжгүй");
    case CallProblem::tooMany:
        return pick(texts, u"Too many calls. Try again in a minute", u"Хэт олон дуудлага. Нэг минутын дараа дахин оролдоно уу");
    // Leaves the switch for the closing line, which also catches a value outside the enum.
    case CallProblem::failed: break;
    }
    return pick(texts, u"Connection lost", u"Холболт тасарлаа");
}

QString endReasonText(const AppLocalizations& texts, std::optional<CallEndReason> reason) {
    // A missing reason counts as a hangup, so a call that ended without one reads "Call ended" and
    // not as a failure.
    switch (reason.value_or(CallEndReason::hangup)) {
    case CallEndReason::busy: return pick(texts, u"Busy", u"Завгүй байна");
    case CallEndReason::declined: return pick(texts, u"Declined", u"Татгалзлаа");
    case CallEndReason::missed: return pick(texts, u"No answer", u"Хариу өгсөнгүй");
    case CallEndReason::failed: return pick(texts, u"Connection lost", u"Холболт тасарлаа");
    case CallEndReason::hangup:
    case CallEndReason::cancelled: break;
    }
    return pick(texts, u"Call ended", u"Дуудлага дууслаа");
}

} // namespace

std::optional<QString> callStatusText(const AppLocalizations& texts, CallPhase phase, CallKind kind,
                                      std::optional<CallProblem> problem, std::optional<CallEndReason> reason) {
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a phase is added; the return after the switch serves values outside the enum.
    switch (phase) {
    case CallPhase::idle:
    case CallPhase::active: return std::nullopt;
    case CallPhase::outgoing: return pick(texts, u"Calling…", u"Дуудаж байна…");
    case CallPhase::incoming: return callKindLabel(texts, kind);
    case CallPhase::connecting: return pick(texts, u"Connecting…", u"Холбогдож байна…");
    case CallPhase::reconnecting: return pick(texts, u"Reconnecting…", u"Дахин холбогдож байна…");
    case CallPhase::ended: return problem ? problemText(texts, *problem) : endReasonText(texts, reason);
    }
    return std::nullopt;
}

QString directRingAnnouncement(const AppLocalizations& texts, const QString& callerName, CallKind kind) {
    QStringList parts;
    // An empty name adds no part, so the text is "Video call" and not ", Video call".
    if (!callerName.isEmpty()) {
        parts << callerName;
    }
    // The dereference relies on the incoming phase giving a text for either kind. If
    // callStatusText ever answered nullopt for it, this would be undefined behaviour.
    parts << *callStatusText(texts, CallPhase::incoming, kind, std::nullopt, std::nullopt);
    return parts.join(QStringLiteral(", "));
}

QString groupCallTitle(const AppLocalizations& texts, const QString& roomName) {
    const QString trimmed = roomName.trimmed();
    // A name of nothing but spaces counts as no name, because the test is made after trimming.
    return trimmed.isEmpty() ? pick(texts, u"Group call", u"Групп дуудлага") : trimmed;
}

QString groupRingStatusText(const AppLocalizations& texts, CallKind kind) {
    return kind == CallKind::video ? pick(texts, u"Group video call", u"Групп видео дуудлага")
                                   : pick(texts, u"Group voice call", u"Групп дуут дуудлага");
}

QString groupRingAnnouncement(const AppLocalizations& texts, const QString& roomName, const QString& starterName,
                              CallKind kind) {
    QStringList parts{groupCallTitle(texts, roomName)};
    if (!starterName.isEmpty()) {
        // The phrase begins with its own space because it is appended straight to the name: "Anna"
        // gives "Anna is calling".
        parts << starterName + pick(texts, u" is calling", u" дуудаж байна");
    }
    parts << groupRingStatusText(texts, kind);
    return parts.join(QStringLiteral(", "));
}

QString formatChatTime(const QDateTime& time, const QDateTime& now) {
    // Both times turn local before their dates are compared, since the day depends on the zone:
    // 23:30 UTC is already the next day at UTC+8.
    const QDateTime local = time.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    if (local.date() == localNow.date()) {
        return local.toString(QStringLiteral("HH:mm"));
    }
    // Compares calendar years, not distance in time: a call of 31 December 2023 seen on 1 January
    // 2024 shows "2023.12.31", though it is one day old.
    if (local.date().year() == localNow.date().year()) {
        return local.toString(QStringLiteral("MM.dd"));
    }
    return local.toString(QStringLiteral("yyyy.MM.dd"));
}

QString callKindLabel(const AppLocalizations& texts, CallKind kind) {
    return kind == CallKind::video ? pick(texts, u"Video call", u"Видео дуудлага") : pick(texts, u"Voice call", u"Дуут дуудлага");
}

QString formatCallDuration(qint64 seconds) {
    const qint64 elapsed = std::max<qint64>(seconds, 0);
    const qint64 hours = elapsed / 3600;
    // The second % 60 takes out the full hours: 3725 s are 62 minutes, which leave 2 beside 1 hour
    // and 5 seconds, so the text is "1:02:05".
    const qint64 minutes = elapsed / 60 % 60;
    const QString secondsText = QStringLiteral("%1").arg(elapsed % 60, 2, 10, QLatin1Char('0'));
    // Minutes are padded only behind an hour: 65 s read "1:05". Hours are not split into days, so
    // 90000 s read "25:00:00".
    if (hours == 0) {
        return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
    }
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText);
}

QString callKindWithDuration(const AppLocalizations& texts, CallKind kind, qint64 seconds) {
    return callKindLabel(texts, kind) + QStringLiteral(" · ") + formatCallDuration(seconds);
}

// seconds matters only for talked, and kind only for talked and missed; the other outcomes read
// the same for voice and video.
QString directCallOutcomeText(const AppLocalizations& texts, DirectCallOutcome outcome, CallKind kind, qint64 seconds) {
    switch (outcome) {
    case DirectCallOutcome::missed:
        return kind == CallKind::video ? pick(texts, u"Missed video call", u"Аваагүй видео дуудлага")
                                       : pick(texts, u"Missed call", u"Аваагүй дуудлага");
    case DirectCallOutcome::noAnswer: return pick(texts, u"Call, no answer", u"Хариу өгөөгүй дуудлага");
    case DirectCallOutcome::cancelled: return pick(texts, u"Cancelled call", u"Цуцалсан дуудлага");
    case DirectCallOutcome::busy: return pick(texts, u"Call, busy", u"Завгүй байсан дуудлага");
    case DirectCallOutcome::declined: return pick(texts, u"Declined call", u"Татгалзсан дуудлага");
    case DirectCallOutcome::talked: break;
    }
    return callKindWithDuration(texts, kind, seconds);
}

// Seconds become whole minutes: 20 s round to 0 and are raised to 1, 89 s give 1, 90 s give 2, and
// kMaxCallMinutes is the ceiling. An unanswered call returns before that, so its seconds and
// people are ignored; mine in turn matters only there.
QString groupCallSummaryText(const AppLocalizations& texts, bool answered, qint64 seconds, bool mine, qint64 people,
                             bool video) {
    if (!answered) {
        if (mine) {
            return video ? pick(texts, u"Group video call · no answer", u"Групп видео дуудлага · хариугүй")
                         : pick(texts, u"Group call · no answer", u"Групп дуудлага · хариугүй");
        }
        return video ? pick(texts, u"Missed group video call", u"Аваагүй групп видео дуудлага")
                     : pick(texts, u"Missed group call", u"Аваагүй групп дуудлага");
    }
    // std::round rounds halves away from zero.
    const qint64 minutes = std::clamp<qint64>(qint64(std::round(double(seconds) / 60.0)), 1, kMaxCallMinutes);
    const qint64 count = std::max<qint64>(people, 1);
    const QString kind = video ? pick(texts, u"Group video call · ", u"Групп видео дуудлага · ")
                               : pick(texts, u"Group call · ", u"Групп дуудлага · ");
    // Mongolian uses one form of the noun for every count, so only the English line below has to
    // tell "1 person" from "2 people".
    if (isMongolian(texts)) {
        return kind + QStringLiteral("%1 мин · %2 хүн").arg(minutes).arg(count);
    }
    const QString who = count == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 people").arg(count);
    return kind + QStringLiteral("%1 min · ").arg(minutes) + who;
}

namespace {

// The order of the tests decides: an answer wins over everything, so a call that was answered and
// then failed still shows its length.
DirectCallOutcome outcomeOf(const DirectCallLogEntry& entry) {
    if (entry.call.answeredAt) {
        return DirectCallOutcome::talked;
    }
    // Asked before the end reason, so CallEndReason::missed in the switch is reached only by
    // entries that isMissed() does not claim; those read "Call, no answer".
    if (entry.isMissed()) {
        return DirectCallOutcome::missed;
    }
    // A missing reason is taken as a hangup. Hangup and failed have no line of their own and end
    // as talked, which shows the kind and durationS.
    switch (entry.call.endReason.value_or(CallEndReason::hangup)) {
    case CallEndReason::missed: return DirectCallOutcome::noAnswer;
    case CallEndReason::cancelled: return DirectCallOutcome::cancelled;
    case CallEndReason::busy: return DirectCallOutcome::busy;
    case CallEndReason::declined: return DirectCallOutcome::declined;
    case CallEndReason::hangup:
    case CallEndReason::failed: break;
    }
    return DirectCallOutcome::talked;
}

QString summaryOf(const AppLocalizations& texts, const DirectCallLogEntry& entry) {
    return directCallOutcomeText(texts, outcomeOf(entry), entry.call.kind, entry.call.durationS);
}

QString summaryOf(const AppLocalizations& texts, const GroupCallLogEntry& entry) {
    const bool outgoing = entry.direction == CallDirection::outgoing;
    // Neither answered, missed nor started by this user: what is left is declined. It is settled
    // here because groupCallSummaryText knows only "no answer" and "missed" for an unanswered
    // call.
    if (!entry.call.answeredAt && !entry.missed && !outgoing) {
        return pick(texts, u"Declined group call", u"Татгалзсан групп дуудлага");
    }
    // The missed flag overrides answeredAt: an entry that has both is passed on as unanswered, so
    // it shows no minutes or people.
    return groupCallSummaryText(texts, entry.call.answeredAt.has_value() && !entry.missed, entry.call.durationS, outgoing,
                                entry.call.people, entry.call.kind == CallKind::video);
}

} // namespace

QString callSummaryText(const AppLocalizations& texts, const CallLogEntry& entry) {
    // The generic lambda lets overload resolution choose summaryOf by the type the entry holds, so
    // a new kind of entry needs its own overload before this compiles.
    return std::visit([&texts](const auto& e) { return summaryOf(texts, e); }, entry);
}

QString loadFailureText(const AppLocalizations& texts, const std::exception_ptr& failure) {
    return errorMessage(texts, failure)
        .value_or(pick(texts, u"Something went wrong. Please try again.", u"Алдаа гарлаа. Дахин оролдоно уу"));
}

} // namespace ravolin
