/*
 * Ties the chat repository to the session and keeps one user's data apart from the next one's. The
 * provider makes a repository for a signed-in user, chains a wipe when the session is signed out,
 * and chains the repository's closing when it is disposed. All of these meet in ChatWipeQueue,
 * whose tail a new store waits for before it opens. Failures of a wipe are logged here and never
 * hold up the queue.
 */
#include "features/chat/data/chat_repository_provider.h"

#include "core/async/time_providers.h"
#include "core/async/worker_pool.h"
#include "core/net/api_client.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/media/file_names.h"
#include "features/media/media_uploader.h"
#include "features/media/outbox_holds.h"

#include <QDir>

namespace ravolin {

namespace {

// What the repository is made for: whether the session is signed out, and the signed-in
// user's id (none in every other state).
using SessionSelection = std::pair<bool, std::optional<qint64>>;

// Signed out gives {true, none}, user 5 signed in gives {false, 5}, and any other state gives
// {false, none}. Other changes to the account leave the pair equal.
SessionSelection selectSession(const SessionState& state) {
    const auto* signedIn = std::get_if<SignedIn>(&state);
    return {std::holds_alternative<SignedOut>(state), signedIn ? std::optional<qint64>(signedIn->account.id) : std::nullopt};
}

// The removal blocks on the disk, so it runs on a worker. A folder that doesn't exist counts as
// deleted.
QCoro::Task<> deleteFolder(FolderGetter folder) {
    const QString path = co_await folder();
    co_await runOnWorker([path] {
        QDir dir(path);
        if (dir.exists() && !dir.removeRecursively()) {
            throw FileSystemError(QStringLiteral("folder not deleted"));
        }
    });
}

// Every exception ends here, which is what lets wipeChatData go on to its next step.
QCoro::Task<> wipeStep(QString name, std::function<QCoro::Task<>()> step) {
    try {
        co_await step();
    } catch (...) {
        logFailure(QStringLiteral("sign-out: ") + name + QStringLiteral(" not deleted"), std::current_exception());
    }
}

// Takes its arguments by value, because the coroutine may stay suspended long after the provider's
// function has returned.
QCoro::Task<std::shared_ptr<ChatStore>> openAfter(SharedFuture<void> previous, ChatDatabaseFactory databases, qint64 userId,
                                                  FolderGetter outboxFolder) {
    try {
        co_await previous;
    } catch (...) {
        // The wipe logged its own failures; the store opens all the same.
    }
    co_return co_await openChatStore(std::move(databases), userId, std::move(outboxFolder));
}

// Holds the repository until its store has closed.
QCoro::Task<> disposeRepository(std::shared_ptr<ChatRepository> repository) {
    co_await repository->dispose();
}

} // namespace

// Starts with a future that is already complete, so the first step and the first store have
// nothing to wait for.
ChatWipeQueue::ChatWipeQueue() {
    Completer<void> idle;
    idle.complete();
    m_tail = idle.future();
}

void ChatWipeQueue::chain(std::function<QCoro::Task<>()> step) {
    // The old tail and the step are passed as parameters, not captured: parameters live in the
    // coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension. After chain(A) and chain(B), B waits for A's future and tail() stands for B; a
    // tail taken between the two calls stands for A only.
    m_tail = share([](SharedFuture<void> previous, std::function<QCoro::Task<>()> next) -> QCoro::Task<> {
        try {
            co_await previous;
        } catch (...) {
            // A failed step has logged itself; the queue goes on.
        }
        co_await next();
    }(m_tail, std::move(step)));
}

QCoro::Task<> wipeChatData(ChatDatabaseFactory databases, FolderGetter outboxFolder, FolderGetter chatFilesFolder) {
    co_await wipeStep(QStringLiteral("chat databases"), [databases] { return deleteChatDatabases(databases); });
    co_await wipeStep(QStringLiteral("chat outbox"), [outboxFolder] { return deleteFolder(outboxFolder); });
    co_await wipeStep(QStringLiteral("chat files"), [chatFilesFolder] { return deleteFolder(chatFilesFolder); });
}

// The caller gets no exception, since forgetting files is only a cleanup.
QCoro::Task<> forgetChatFiles(FolderGetter chatFilesFolder, QList<QString> mediaIds) {
    try {
        const QString folder = co_await chatFilesFolder();
        co_await runOnWorker([folder, mediaIds] {
            for (const QString& id : mediaIds) {
                QDir dir(QDir(folder).filePath(safeFolderName(id)));
                if (dir.exists() && !dir.removeRecursively()) {
                    throw FileSystemError(QStringLiteral("received files not deleted"));
                }
            }
        });
    } catch (...) {
        logFailure(QStringLiteral("chat files not forgotten"), std::current_exception());
    }
}

const Provider<std::shared_ptr<ChatsApi>> chatsApiProvider{
    [](Ref& ref) { return std::make_shared<ChatsApi>(ref.watch(apiClientProvider), ref.read(clockProvider)); },
    "chatsApiProvider"};

const Provider<QUrl> chatSocketUrlProvider{
    [](Ref& ref) { return chatSocketUrl(ref.watch(apiClientProvider)->transport().baseUrl()); }, "chatSocketUrlProvider"};

const Provider<ChatSocketConnector> chatSocketConnectorProvider{
    [](Ref& ref) -> ChatSocketConnector {
        return [timers = ref.read(timerFactoryProvider)](QUrl url) { return connectChatSocket(std::move(url), timers); };
    },
    "chatSocketConnectorProvider"};

const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider{
    [](Ref& ref) -> std::shared_ptr<ChatRepository> {
        // Selecting the pair, not the whole session state, keeps the repository alive through
        // session changes that leave the user the same.
        const auto [signedOut, userId] = ref.select(sessionControllerProvider, selectSession);
        const ChatDatabaseFactory databases = ref.watch(chatDatabaseFactoryProvider);
        const std::shared_ptr<ChatWipeQueue> wipes = ref.watch(chatWipeQueueProvider);
        const FolderGetter outboxFolder = ref.watch(outboxDirectoryProvider);
        const FolderGetter chatFilesFolder = ref.watch(chatFilesDirectoryProvider);
        if (!userId) {
            // A state that is neither signed in nor signed out also gives null but wipes nothing;
            // otherwise a session still being settled would cost the user the stored chats.
            if (signedOut) {
                wipes->chain([databases, outboxFolder, chatFilesFolder] {
                    return wipeChatData(databases, outboxFolder, chatFilesFolder);
                });
            }
            return nullptr;
        }
        const std::shared_ptr<ApiClient> client = ref.watch(apiClientProvider);
        ChatRepository::Setup setup;
        setup.userId = *userId;
        // The tail is taken now, so this store waits for what is chained up to here and not for
        // later steps. When user 1 signs out and user 2 signs in, the closing of the first store
        // and the wipe both end before the second store opens.
        setup.store = share(openAfter(wipes->tail(), databases, *userId, outboxFolder));
        setup.api = ref.watch(chatsApiProvider);
        setup.connect = ref.watch(chatSocketConnectorProvider);
        setup.accessToken = [client](std::optional<QString> refused) { return client->ensureAccessToken(std::move(refused)); };
        setup.socketUrl = ref.watch(chatSocketUrlProvider);
        setup.clock = ref.read(clockProvider);
        setup.timers = ref.read(timerFactoryProvider);
        setup.forgetFiles = [chatFilesFolder](QList<QString> mediaIds) { return forgetChatFiles(chatFilesFolder, std::move(mediaIds)); };
        setup.outboxDirectory = outboxFolder;
        setup.uploader = ref.watch(mediaUploaderProvider);
        setup.outboxHolds = ref.read(outboxHoldsProvider);
        auto repository = std::make_shared<ChatRepository>(std::move(setup));
        // Disposal here can't wait for the store to close, so the closing goes into the queue. The
        // captured pointer keeps the repository alive until then, and a wipe chained later can't
        // delete a database that is still being closed.
        ref.onDispose([wipes, repository] {
            wipes->chain([repository] { return disposeRepository(repository); });
        });
        return repository;
    },
    "chatRepositoryProvider"};

} // namespace ravolin
