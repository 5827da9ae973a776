#pragma once

#include "features/calls/call_enums.h"

#include <QString>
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

// The time a call has lasted: minutes and seconds ("12:45") under an hour, then hours,
// minutes and seconds ("1:02:05"); a negative time reads 0:00.
QString callClockText(qint64 seconds);

} // namespace ravolin
