#pragma once

#include <QDateTime>
#include <QString>

namespace ravolin {

class AppLocalizations;
class Clock;

// How long ago moment was, seen at now: "Just now" (also for the future), minutes,
// hours while still today, "Yesterday", then the date ("MM.dd" this year, else
// "yyyy.MM.dd"). Both moments count in local time.
QString formatRelativeTime(const AppLocalizations& texts, const QDateTime& moment, const QDateTime& now);
QString formatRelativeTime(const AppLocalizations& texts, const QDateTime& moment, const Clock& clock);

} // namespace ravolin
