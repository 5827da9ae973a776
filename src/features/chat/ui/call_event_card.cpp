/*
 * Builds a call card's data from an event by cutting the event's one line of text at the first
 * separator.
 */
#include "features/chat/ui/call_event_card.h"

#include "features/chat/ui/chat_texts.h"

namespace ravolin {

CallCardRow callEventCard(const AppLocalizations& texts, const SystemEvent& event, qint64 myId, const QString& timeText,
                          bool offersCall) {
    static const QString kSeparator = QStringLiteral(" · ");
    CallCardRow card;
    card.callId = event.call ? event.call->id : QString();
    card.video = event.call && event.call->kind == QStringLiteral("VIDEO");
    card.mine = event.actor == myId;
    card.missed = !card.mine && isMissedCallEvent(event, myId);
    const QString line = callLineText(texts, event, myId);
    const qsizetype split = line.indexOf(kSeparator);
    card.title = split < 0 ? line : line.left(split);
    // A line "A · B · C" at 12:30 gives the title "A" and the subtitle "B · C · 12:30". Without a
    // separator the whole line is the title and the time stands alone.
    card.subtitle = split < 0 ? timeText : line.mid(split + kSeparator.size()) + kSeparator + timeText;
    card.offersCall = offersCall;
    return card;
}

} // namespace ravolin
