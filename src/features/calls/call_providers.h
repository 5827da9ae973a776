#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_peer_lookup.h"
#include "features/calls/call_signal_channel.h"
#include "features/calls/group_call_controller.h"

#include <memory>
#include <optional>

namespace ravolin {

// What calls take of the signed-in user's chat repository: who I am, its socket as a
// signalling channel, and its room list to find peers in.
struct CallSignalContext {
    qint64 myUserId = 0;
    std::shared_ptr<CallSignalChannel> channel;
    CallPeerLookup peerLookup;
    GroupRoomLookup groupRoomLookup;
};

std::optional<CallSignalContext> createCallSignalContext(Ref& ref);

// Over the signed-in user's chat repository; none while signed out.
inline const Provider<std::optional<CallSignalContext>> callSignalContextProvider{createCallSignalContext,
                                                                                   "callSignalContextProvider"};

std::shared_ptr<CallController> createCallController(Ref& ref);

// The one-to-one call controller of the signed-in session; none while signed out. It
// is disposed (hanging up a live call) with the provider.
inline const Provider<std::shared_ptr<CallController>> callControllerProvider{createCallController,
                                                                              "callControllerProvider"};

std::shared_ptr<GroupCallController> createGroupCallController(Ref& ref);

// The group call controller of the signed-in session; none while signed out. It is held
// while the one-to-one call has media of its own, and disposed (leaving a live call)
// with the provider.
inline const Provider<std::shared_ptr<GroupCallController>> groupCallControllerProvider{createGroupCallController,
                                                                                        "groupCallControllerProvider"};

// Whether the one-to-one call has opened media of its own: from placing it or answering
// it until it ends.
bool hasOwnMedia(CallPhase phase);

// True while either call is in any phase but idle and ended.
class CallActiveNotifier final : public Notifier<bool> {
public:
    bool build() override;
};

inline const NotifierProvider<CallActiveNotifier> callActiveProvider{"callActiveProvider"};

} // namespace ravolin
