/*
 * Picks a room's call out of the live calls and cuts it down to its id, kind, participant count
 * and limit.
 */
#include "features/calls/live_group_call_of.h"

namespace ravolin {

LiveGroupCall liveGroupCallFrom(const GroupCall& call) {
    return LiveGroupCall{call.id, call.kind, int(call.participants.size()), int(call.maxParticipants)};
}

std::optional<LiveGroupCall> liveGroupCallIn(const QMap<qint64, GroupCall>& calls, const ChatRoom& room) {
    // Tested before the lookup, so an entry still held for a left group stays unused.
    if (room.kind != ChatKind::group || room.isLeftGroup()) {
        return std::nullopt;
    }
    const auto found = calls.constFind(room.id);
    if (found == calls.cend()) {
        return std::nullopt;
    }
    return liveGroupCallFrom(*found);
}

} // namespace ravolin
