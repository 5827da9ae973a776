/*
 * Assembles a signed-in client for call tests from the app's chat and call classes, talking to a
 * test backend. One chat repository carries the signals for both the direct and the group call
 * controller, which also share the media stack, timers, clock and system UI. After construction,
 * connect brings the chat connection up, and watchMedia is for the time when a call is being set
 * up. The destructor takes the controllers down before the repository, and the repository before
 * its store.
 */
#include "backend_call_client.h"

#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "core/db/database_factory.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_media_session.h"
#include "features/calls/call_signal_channel.h"
#include "features/calls/call_providers.h"
#include "features/calls/calls_api.h"
#include "features/calls/group_call_session_store.h"
#include "features/calls/group_calls_api.h"
#include "features/calls/group_media.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/chat/data/chat_socket.h"
#include "features/chat/data/chat_store.h"
#include "features/chat/data/chats_api.h"
#include "support/wait_until.h"

#include <QDir>

namespace ravolin::test {

using namespace std::chrono_literals;

BackendCallClient::BackendCallClient(testbackend::TestBackend& backend, const QString& email, int toneHz, QStringList cameras)
    : BackendCallClient(backend, email, testToneSettings(toneHz, std::move(cameras))) {}

BackendCallClient::BackendCallClient(testbackend::TestBackend& backend, const QString& email, CallMediaSettings media)
    : client(BackendClient::signIn(backend, email)), stack(std::make_shared<GstWebRtcStack>(std::move(media))) {
    auto timers = std::make_shared<QtTimerFactory>();
    auto clock = std::make_shared<SystemClock>();
    const QString databases = m_folder.filePath(QStringLiteral("databases"));
    QDir().mkpath(databases);
    // A lambda that is a coroutine reads its captures from the lambda object and not from its own
    // frame, so holder has to live until the task is done. runTask on the next line waits for
    // that.
    const ChatDatabaseFactory holder{std::make_shared<DatabaseFactory>(), [databases]() -> QCoro::Task<QString> { co_return databases; }};
    m_store = runTask(ChatStore::open(holder, client.user.id, std::nullopt));

    ChatRepository::Setup setup;
    setup.userId = client.user.id;
    // The repository takes its store as a future. The store is already open here, so the completer
    // is completed before the future is handed over.
    Completer<std::shared_ptr<ChatStore>> opened;
    opened.complete(m_store);
    setup.store = opened.future();
    setup.api = std::make_shared<ChatsApi>(client.api, clock);
    setup.connect = [timers](QUrl url) { return connectChatSocket(std::move(url), timers); };
    setup.accessToken = [api = client.api](std::optional<QString> refused) { return api->ensureAccessToken(std::move(refused)); };
    setup.socketUrl = chatSocketUrl(backend.baseUrl());
    setup.clock = clock;
    setup.timers = timers;
    repository = std::make_shared<ChatRepository>(std::move(setup));

    CallController::Collaborators collaborators;
    collaborators.myUserId = client.user.id;
    collaborators.api = std::make_shared<CallsApi>(client.api);
    collaborators.channel = std::make_shared<CallSignalChannel>(repository);
    // The lookup holds a raw pointer, so the repository must outlive the controller; the
    // destructor keeps to that order.
    collaborators.peerLookup = [repository = repository.get()](qint64 roomId, qint64 userId) {
        return callPeerIn(repository->rooms(), roomId, userId);
    };
    collaborators.mediaOpener = std::make_shared<CallMediaOpener>(stack, timers);
    collaborators.systemUi = std::make_shared<DesktopSystemCallUi>();
    collaborators.timers = timers;
    collaborators.clock = clock;
    // Passed without a move because the group set-up below still takes the channel and the system
    // UI from collaborators.
    controller = std::make_unique<CallController>(collaborators);

    GroupCallController::Collaborators groupCollaborators;
    groupCollaborators.myUserId = client.user.id;
    groupCollaborators.api = std::make_shared<RestGroupCallsApi>(client.api);
    groupCollaborators.channel = collaborators.channel;
    groupCollaborators.mediaOpener = std::make_shared<LocalMediaOpener>(stack, timers);
    // Returns a copy of the room, so the caller keeps no reference into the repository's list. An
    // unknown id gives nullopt.
    groupCollaborators.roomLookup = [repository = repository.get()](qint64 roomId) -> std::optional<ChatRoom> {
        for (const ChatRoom& room : repository->rooms()) {
            if (room.id == roomId) {
                return room;
            }
        }
        return std::nullopt;
    };
    groupCollaborators.systemUi = collaborators.systemUi;
    // The two controllers take account of each other in both directions: the group one asks here
    // whether a direct call is live, and the connection made below tells it when the direct call
    // has media of its own.
    groupCollaborators.directCallBusy = [direct = controller.get()] { return direct->isLive(); };
    groupCollaborators.sessionStore = std::make_shared<MemoryGroupCallSessionStore>();
    groupCollaborators.timers = timers;
    groupCollaborators.clock = clock;
    group = std::make_shared<GroupCallController>(std::move(groupCollaborators));
    m_held = QObject::connect(controller.get(), &CallController::changed, group.get(),
                              [group = group.get(), direct = controller.get()] { group->setHeldByOtherCall(hasOwnMedia(direct->phase())); });
}

BackendCallClient::~BackendCallClient() {
    // Cut first, so that a change signalled while the controllers are being disposed no longer
    // reaches the group controller.
    QObject::disconnect(m_held);
    group->dispose();
    controller->dispose();
    // The condition is never true, so this is a plain wait of 100 ms. It leaves time for work
    // still pending after the two dispose calls while the controllers exist.
    waitUntil([] { return false; }, 100ms);
    controller.reset();
    group.reset();
    // The repository uses the store, so its disposal is waited for before the store is closed.
    runTask(repository->dispose().wait());
    runTask(m_store->close());
}

// resume only sets the connection going, so the result is waited for; false means that the
// repository was still offline after 10 s.
bool BackendCallClient::connect() {
    repository->resume();
    return waitUntil([&] { return repository->isOnline(); }, 10s);
}

bool BackendCallClient::watchMedia() {
    // The media session may not exist yet when polling starts, so it is tested for null before it
    // is asked about its connection.
    const auto connected = [this] { return controller->media() && controller->media()->hasPeerConnection(); };
    // The process's first connection comes only once its DTLS key is made, which took over
    // 20 s on a loaded two-core machine; the call itself gives its connection this long.
    if (!waitUntil(connected, CallController::kConnectTimeout)) {
        return false;
    }
    // The wait above has seen a media session with a connection, so media() can be dereferenced
    // here. On a timeout the method has already returned false and nothing is watched.
    hears.watch(*controller->media());
    return true;
}

} // namespace ravolin::test
