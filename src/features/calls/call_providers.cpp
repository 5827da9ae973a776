#include "features/calls/call_providers.h"

#include "core/async/time_providers.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/calls_api.h"
#include "features/chat/data/chat_repository_provider.h"

namespace ravolin {

std::optional<CallSignalContext> createCallSignalContext(Ref& ref) {
    const std::shared_ptr<ChatRepository> repository = ref.watch(chatRepositoryProvider);
    if (!repository) {
        return std::nullopt;
    }
    // The channel holds the repository for as long as the controller that asks lives.
    return CallSignalContext{repository->userId(), std::make_shared<CallSignalChannel>(repository),
                             [repository = repository.get()](qint64 roomId, qint64 userId) {
                                 return callPeerIn(repository->rooms(), roomId, userId);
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
    ref.onDispose([controller] { controller->dispose(); });
    return controller;
}

bool CallActiveNotifier::build() {
    const std::shared_ptr<CallController> controller = ref().watch(callControllerProvider);
    if (!controller) {
        return false;
    }
    const QMetaObject::Connection connection =
        QObject::connect(controller.get(), &CallController::changed, controller.get(),
                         [this, controller = controller.get()] { setState(controller->isLive()); });
    ref().onDispose([connection] { QObject::disconnect(connection); });
    return controller->isLive();
}

} // namespace ravolin
