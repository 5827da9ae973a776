#pragma once

#include "features/calls/call_enums.h"
#include "features/chat/data/chat_room.h"

#include <functional>
#include <memory>

namespace ravolin {

class CallController;
class GroupCallActions;

// What decides whether a chat may start a call: the controllers of the signed-in session
// (either may be absent) and whether a call is going on.
struct CallStartContext {
    std::shared_ptr<CallController> calls;
    std::shared_ptr<GroupCallActions> groupCalls;
    bool callActive = false;
};

// Whether a chat offers to call from it, and what the offer runs: none while a call is
// going on, which shows the offer disabled.
struct ChatCallAction {
    bool offered = false;
    std::function<void()> run;
};

// A group I am still in, without a live group call, offers to start one; a direct room
// whose peer is there and not deleted, and that neither of the two blocked, offers to
// call the peer. Nothing is offered without the controller it needs.
ChatCallAction chatCallAction(const ChatRoom& room, const CallStartContext& context, CallKind kind);

} // namespace ravolin
