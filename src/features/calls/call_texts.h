#pragma once

#include "features/calls/call_enums.h"
#include "features/calls/call_log_entry.h"

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

namespace ravolin {

class AppLocalizations;

// The texts of the call screens and of the call overlay, in the language of texts.

// The status line of a one-to-one call in phase: none while idle and while active (the
// clock shows then); in the ended phase the problem's text wins over the end reason's.
std::optional<QString> callStatusText(const AppLocalizations& texts, CallPhase phase, CallKind kind,
                                      std::optional<CallProblem> problem, std::optional<CallEndReason> reason);

// What a ringing one-to-one call says to assistive technologies: the caller's name when
// it has one, then "Video call" or "Voice call".
QString directRingAnnouncement(const AppLocalizations& texts, const QString& callerName, CallKind kind);

// A group call's title: the room's trimmed name, else "Group call".
QString groupCallTitle(const AppLocalizations& texts, const QString& roomName);
// "Group video call" or "Group voice call", the status of a ringing group call.
QString groupRingStatusText(const AppLocalizations& texts, CallKind kind);
// What a ringing group call says: its title, who is calling (when named), its status.
QString groupRingAnnouncement(const AppLocalizations& texts, const QString& roomName, const QString& starterName,
                              CallKind kind);

// The time of a row of the chat and call lists: "HH:mm" on now's day, "MM.dd" in now's
// year, else "yyyy.MM.dd", in local time.
QString formatChatTime(const QDateTime& time, const QDateTime& now);

// "Voice call" or "Video call".
QString callKindLabel(const AppLocalizations& texts, CallKind kind);

// The time a call has lasted: minutes and seconds ("12:45") under an hour, then hours,
// minutes and seconds ("1:02:05"); a negative time reads 0:00. The call clocks and the
// lines of past calls.
QString formatCallDuration(qint64 seconds);
// "Voice call · " or "Video call · " and the call's length.
QString callKindWithDuration(const AppLocalizations& texts, CallKind kind, qint64 seconds);

// What became of a past one-to-one call, for the one who reads of it.
enum class DirectCallOutcome { missed, noAnswer, cancelled, busy, declined, talked };
// The line of that outcome: "Missed call", "Call, no answer", ..., or, once the two
// talked, its kind and length.
QString directCallOutcomeText(const AppLocalizations& texts, DirectCallOutcome outcome, CallKind kind, qint64 seconds);

// A group call's line: not answered ("no answer" for the one who started it, else
// missed), or its minutes (rounded, at least 1) and people (at least 1).
QString groupCallSummaryText(const AppLocalizations& texts, bool answered, qint64 seconds, bool mine, qint64 people,
                             bool video);

// The one line that sums up an entry of the call history: missed, declined and the like
// for a call nobody answered, else its kind and length; a group call's line.
QString callSummaryText(const AppLocalizations& texts, const CallLogEntry& entry);

// What the calls tab and its sheets say of a failed load: the failure's own text, or a
// general one when it has none.
QString loadFailureText(const AppLocalizations& texts, const std::exception_ptr& failure);

} // namespace ravolin
