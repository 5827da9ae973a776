#pragma once

#include "core/state/notifier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <optional>

namespace ravolin {

// Which missed calls the user has seen: single calls by id, and everything up to a time.
struct MissedCallReadState {
    QSet<qint64> ids;
    std::optional<QDateTime> allReadAt;

    bool operator==(const MissedCallReadState&) const = default;
};

// The read marks of missed calls, kept in the key-value store.
class MissedCallReadMarks : public Notifier<MissedCallReadState> {
public:
    // Where the marks are kept.
    static inline const QString kReadKey = QStringLiteral("notifications.missedCalls.read");
    static inline const QString kAllReadAtKey = QStringLiteral("notifications.missedCalls.allReadAt");

    MissedCallReadState build() override { return {}; }

    // Forgets every mark, in memory and in the store.
    virtual QCoro::Task<> clear();
};

inline const NotifierProvider<MissedCallReadMarks> missedCallReadMarksProvider{"missedCallReadMarksProvider"};

} // namespace ravolin
