#pragma once

#include "features/chat/records/system_event.h"

#include <QString>

namespace ravolin {

class AppLocalizations;

// What a call event's card in the message list shows: what became of the call (its
// line before the first " · "), the rest of the line and the time, whether I missed it,
// and whether the room offers to call again from it.
struct CallCardRow {
    // Empty for an event without a call summary.
    QString callId;
    bool video = false;
    bool mine = false;
    bool missed = false;
    QString title;
    QString subtitle;
    bool offersCall = false;

    // "callCard-" and the call id.
    QString key() const { return QStringLiteral("callCard-") + callId; }
    bool operator==(const CallCardRow&) const = default;
};

// The card of a call event placed by actor, for me (myId), at timeText ("HH:mm"); a
// call I placed is never missed. offersCall: the room offers to call from its cards.
CallCardRow callEventCard(const AppLocalizations& texts, const SystemEvent& event, qint64 myId, const QString& timeText,
                          bool offersCall);

} // namespace ravolin
