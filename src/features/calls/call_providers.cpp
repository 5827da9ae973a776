/*
 * Builds the call controllers from the signed-in user's chat repository and ties their lives to
 * the providers. The repository gives a signal context, the context gives the one-to-one and the
 * group controller, and CallActiveNotifier folds both into one flag. Without a repository the
 * context is empty and both controllers are null. The controllers affect each other in two ways:
 * the group one asks whether the direct call is live, and the direct one's changes tell the group
 * when to give way.
 */
#include "features/calls/call_providers.h"

#include "core/async/time_providers.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/calls_api.h"
#include "features/calls/call_kit/system_call_ui.h"
#include "features/calls/group_call_session_store.h"
#include "features/calls/group_calls_api.h"
#include "features/calls/group_media.h"
#include "features/chat/data/chat_repository_provider.h"

namespace ravolin {

std::optional<CallSignalContext> createCallSignalContext(Ref& ref) {
    // Watched, not read, so that a change of repository builds a new context and, through it, new
    // controllers.
    const std::shared_ptr<ChatRepository> repository = ref.watch(chatRepositoryProvider);
    if (!repository) {
        return std::nullopt;
    }
    // The channel holds the repository for as long as the controller that asks lives.
    return CallSignalContext{repository->userId(), std::make_shared<CallSignalChannel>(repository),
                             [repository = repository.get()](qint64 roomId, qint64 userId) {
                                 return callPeerIn(repository->rooms(), roomId, userId);
                             },
                             [repository = repository.get()](qint64 roomId) -> std::optional<ChatRoom> {
                                 for (const ChatRoom& room : repository->rooms()) {
                                     // The kind is checked as well as the id, so a direct room
                                     // with that id gives nullopt.
                                     if (room.id == roomId && room.kind == ChatKind::group) {
                                         return room;
                                     }
                                 }
                                 return std::nullopt;
                             }};
}

std::shared_ptr<CallController> createCallController(Ref& ref) {
    const std::optional<CallSignalContext> context = ref.watch(callSignalContextProvider);
    if (!context) {
        return nullptr;
    }
    CallController::Collaborators collaborators;
    collaborators.myUserId = context->myUserId;
    collaborators.channel = context->channel;
    collaborators.peerLookup = context->peerLookup;
    collaborators.api = ref.watch(callsApiProvider);
    collaborators.mediaOpener = ref.watch(callMediaOpenerProvider);
    collaborators.systemUi = ref.watch(systemCallUiProvider);
    collaborators.timers = ref.watch(timerFactoryProvider);
    collaborators.clock = ref.watch(clockProvider);
    auto controller = std::make_shared<CallController>(std::move(collaborators));
    // The closure shares ownership, so the controller is still there to be disposed when the
    // provider goes, whoever else has let go of it.
    ref.onDispose([controller] { controller->dispose(); });
    return controller;
}

// Works by exclusion: a phase added to CallPhase counts as having media unless it is listed here.
// An incoming call that still rings gives false, so it does not hold the group call.
bool hasOwnMedia(CallPhase phase) {
    return phase != CallPhase::idle && phase != CallPhase::incoming && phase != CallPhase::ended;
}

std::shared_ptr<GroupCallController> createGroupCallController(Ref& ref) {
    const std::optional<CallSignalContext> context = ref.watch(callSignalContextProvider);
    if (!context) {
        return nullptr;
    }
    const std::shared_ptr<CallController> direct = ref.watch(callControllerProvider);
    GroupCallController::Collaborators collaborators;
    collaborators.myUserId = context->myUserId;
    collaborators.channel = context->channel;
    collaborators.roomLookup = context->groupRoomLookup;
    collaborators.api = ref.watch(groupCallsApiProvider);
    collaborators.mediaOpener = ref.watch(localMediaOpenerProvider);
    collaborators.systemUi = ref.watch(systemCallUiProvider);
    // A weak pointer, so that the group controller does not keep the direct one alive. If that one
    // is gone, or was null from the start, lock() gives null and the answer is false.
    collaborators.directCallBusy = [direct = std::weak_ptr<CallController>(direct)] {
        const std::shared_ptr<CallController> call = direct.lock();
        return call && call->isLive();
    };
    collaborators.sessionStore = ref.watch(groupCallSessionStoreProvider);
    collaborators.timers = ref.watch(timerFactoryProvider);
    collaborators.clock = ref.watch(clockProvider);
    auto controller = std::make_shared<GroupCallController>(std::move(collaborators));
    QMetaObject::Connection held;
    if (direct) {
        // The one-to-one call's own microphone and camera take over from the group's.
        held = QObject::connect(direct.get(), &CallController::changed, controller.get(),
                                [group = controller.get(), call = direct.get()] {
                                    group->setHeldByOtherCall(hasOwnMedia(call->phase()));
                                });
    }
    ref.onDispose([controller, held] {
        // Disconnect first, so that a change of the direct call cannot reach a group controller
        // that is already disposed.
        QObject::disconnect(held);
        controller->dispose();
    });
    return controller;
}

bool CallActiveNotifier::build() {
    const std::shared_ptr<CallController> direct = ref().watch(callControllerProvider);
    const std::shared_ptr<GroupCallController> group = ref().watch(groupCallControllerProvider);
    // Asks both controllers on each change, whichever of them sent it: when the direct call ends
    // while the group call is live, the result stays true. It captures raw pointers because the
    // connections below store it on the controllers themselves, and shared ones would make a
    // controller own itself.
    const auto busy = [direct = direct.get(), group = group.get()] {
        return (direct && direct->isLive()) || (group && group->isLive());
    };
    QList<QMetaObject::Connection> connections;
    if (direct) {
        connections << QObject::connect(direct.get(), &CallController::changed, direct.get(), [this, busy] { setState(busy()); });
    }
    if (group) {
        connections << QObject::connect(group.get(), &GroupCallController::changed, group.get(),
                                        [this, busy] { setState(busy()); });
    }
    // A rebuild connects anew, so the old connections must go, or changes would set the state more
    // than once.
    ref().onDispose([connections] {
        for (const auto& connection : connections) {
            QObject::disconnect(connection);
        }
    });
    // The state at build time; later values come through setState from the connections.
    return busy();
}

} // namespace ravolin
