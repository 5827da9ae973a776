#include "app/home/chats_unread_count.h"

#include "core/util/date_time_parse.h"

namespace ravolin {

namespace {

bool isMutedAt(const ChatRoom& room, const QDateTime& now) {
    if (!room.mutedUntil) {
        return false;
    }
    if (*room.mutedUntil == QStringLiteral("forever")) {
        return true;
    }
    const std::optional<QDateTime> until = tryParseDateTime(*room.mutedUntil);
    return until && *until > now;
}

} // namespace

int chatsUnreadCount(const QList<ChatRoom>* rooms, const QDateTime& now) {
    if (!rooms) {
        return 0;
    }
    qint64 total = 0;
    for (const ChatRoom& room : *rooms) {
        if (isMutedAt(room, now)) {
            continue;
        }
        total += std::max<qint64>(0, room.lastSeq - room.myLastReadSeq);
    }
    return static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

} // namespace ravolin
