/*
 * Decides from a room and the call context whether calling is offered, and packs the start of the
 * call into a closure. Groups and direct rooms take separate branches, and each closure holds
 * copies of the ids it needs, so it can outlive both arguments.
 */
#include "features/calls/chat_call_action.h"

#include "core/async/detach.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_peer_lookup.h"
#include "features/calls/group_call_actions.h"

namespace ravolin {

ChatCallAction chatCallAction(const ChatRoom& room, const CallStartContext& context, CallKind kind) {
    ChatCallAction action;
    if (room.kind == ChatKind::group) {
        action.offered = context.groupCalls && room.myRole && !context.groupCalls->liveCallIn(room.id);
        if (action.offered && !context.callActive) {
            // The weak pointer keeps a stored action from prolonging the controller's life; once
            // the controller is gone, pressing does nothing.
            action.run = [groupCalls = std::weak_ptr(context.groupCalls), roomId = room.id, kind] {
                if (const auto live = groupCalls.lock()) {
                    detach(live->startGroupCall(roomId, kind), QStringLiteral("group call: not started"));
                }
            };
        }
        return action;
    }
    action.offered = context.calls && room.peer && !room.peer->deleted && !room.blocked;
    if (action.offered && !context.callActive) {
        // Reading the peer is valid only because offered already required one.
        action.run = [calls = std::weak_ptr(context.calls), peer = callPeerOf(*room.peer), roomId = room.id, kind] {
            if (const auto controller = calls.lock()) {
                detach(controller->startCall(kind, peer, roomId), QStringLiteral("call: not started"));
            }
        };
    }
    return action;
}

} // namespace ravolin
