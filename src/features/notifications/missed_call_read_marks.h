#pragma once

#include "core/json/timestamp.h"
#include "core/state/notifier.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

namespace ravolin {

// Which missed calls the user has seen: single calls by their text id, in the order they
// were marked, and everything created up to a time (to the microsecond, as the server
// gives call times).
struct MissedCallReadState {
    QStringList readIds;
    std::optional<Timestamp> allReadAt;

    bool operator==(const MissedCallReadState&) const = default;
};

// The read marks of missed calls, kept in the key-value store until the sign-out wipe.
class MissedCallReadMarks : public Notifier<MissedCallReadState> {
public:
    // Where the marks are kept: the read ids as a list of texts, oldest mark first, and
    // the all-read time as an ISO text in UTC.
    static inline const QString kReadKey = QStringLiteral("notifications.missedCalls.read");
    static inline const QString kAllReadAtKey = QStringLiteral("notifications.missedCalls.allReadAt");
    // Most calls marked read one by one that are kept; the earliest marks go first.
    static constexpr qsizetype kMaxReadIds = 200;

    // The stored marks; an all-read time that does not parse counts as none.
    MissedCallReadState build() override;

    // Adds the call's id after the others, unless it is marked already (then nothing is
    // stored), then stores the list.
    virtual QCoro::Task<> markRead(QString callId);
    // Everything up to time is read: the single marks are dropped.
    virtual QCoro::Task<> markAllRead(Timestamp time);
    // Forgets every mark, in memory and in the store.
    virtual QCoro::Task<> clear();
};

inline const NotifierProvider<MissedCallReadMarks> missedCallReadMarksProvider{"missedCallReadMarksProvider"};

} // namespace ravolin
