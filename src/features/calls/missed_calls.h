#pragma once

#include "core/state/async_provider.h"
#include "core/state/provider.h"
#include "features/calls/call_log_entry.h"
#include "features/chat/data/chat_room.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

class ChatRepository;

// The ids of the one-to-one calls I missed whose messages are the last ones of their
// rooms: what tells, from the rooms alone, that the missed list must be read again. A
// call I placed, and a group call, is never among them.
QSet<QString> missedCallIds(const QList<ChatRoom>& rooms, qint64 myUserId);
QSet<QString> missedCallIds(const ChatRepository& repository);

// The missed list last read, for the signed-in user alone: a read that fails gives it
// back, and it goes as soon as that user's session ends, so that no other user ever
// reads it.
class MissedCallsCache {
public:
    // The user now signed in, or none; a change forgets the list.
    void setSignedInUser(std::optional<qint64> userId);
    // Kept only when userId is the signed-in user's.
    void store(qint64 userId, QList<DirectCallLogEntry> list);
    // The list kept for userId, if that user is still signed in.
    std::optional<QList<DirectCallLogEntry>> listFor(qint64 userId) const;

private:
    std::optional<qint64> m_userId;
    std::optional<QList<DirectCallLogEntry>> m_list;
};

// The app's one cache, which follows the session.
extern const Provider<std::shared_ptr<MissedCallsCache>> missedCallsCacheProvider;

// My missed one-to-one calls (incoming, and rung out, cancelled or busy), newest first;
// empty while signed out. It reads them again when a room's last message tells of a
// missed call it has not seen, and gives the last list read when a read fails: it never
// fails.
extern const AsyncProvider<QList<DirectCallLogEntry>> missedCallsProvider;

} // namespace ravolin
