#pragma once

#include "core/state/consumer.h"
#include "features/calls/group_call.h"
#include "features/calls/group_call_actions.h"
#include "features/calls/live_group_calls.h"
#include "features/chat/data/chat_room.h"

#include <QMap>
#include <optional>

namespace ravolin {

// What the chat screens take of a live group call.
LiveGroupCall liveGroupCallFrom(const GroupCall& call);

// The live call of a room as the chat screens show it; none for a group I left, whatever
// the live list holds.
std::optional<LiveGroupCall> liveGroupCallIn(const QMap<qint64, GroupCall>& calls, const ChatRoom& room);

// The same, watched through the room's own entry: only a change of that entry rebuilds
// the reader.
inline std::optional<LiveGroupCall> liveGroupCallOf(Consumer& reader, const ChatRoom& room) {
    return reader.select(liveGroupCallsProvider,
                         [room](const QMap<qint64, GroupCall>& calls) { return liveGroupCallIn(calls, room); });
}

} // namespace ravolin
