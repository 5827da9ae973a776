#pragma once

#include "core/async/completer.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider.h"
#include "features/chat/data/chat_database_factory.h"
#include "features/chat/data/chat_repository.h"

#include <QCoroTask>
#include <QUrl>
#include <functional>
#include <memory>

namespace ravolin {

// Orders the opening and the wiping of chat data: each starts after everything chained
// before it has ended, whether that failed or not.
class ChatWipeQueue {
public:
    ChatWipeQueue();

    SharedFuture<void> tail() const { return m_tail; }
    // Runs step once everything before it has ended; the next step waits for it.
    void chain(std::function<QCoro::Task<>()> step);

private:
    SharedFuture<void> m_tail;
};

// The app's one wipe queue.
inline const Provider<std::shared_ptr<ChatWipeQueue>> chatWipeQueueProvider{
    [](Ref&) { return std::make_shared<ChatWipeQueue>(); }, "chatWipeQueueProvider"};

// The chats REST client on the app's API client.
extern const Provider<std::shared_ptr<ChatsApi>> chatsApiProvider;
// The chat socket's address, from the API base URL.
extern const Provider<QUrl> chatSocketUrlProvider;
// What opens the chat socket: connectChatSocket on the app's timers.
extern const Provider<ChatSocketConnector> chatSocketConnectorProvider;

// The signed-in user's chat repository, or null in any other session state. It is made
// again only when the user changes; whenever the session is signed out, every user's
// chat data is deleted. A new user's store opens only after the previous repository has
// closed its store and after every wipe chained before it.
extern const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider;

// Deletes every chat database, then the outbox folder, then the received files, each
// with everything in it. A step that fails is logged and the next one still runs: a
// signed-out user's chats never stay behind unnoticed.
QCoro::Task<> wipeChatData(ChatDatabaseFactory databases, FolderGetter outboxFolder, FolderGetter chatFilesFolder);

// Deletes the received files of the attachments, in order; the first failure ends it,
// logged "chat files not forgotten".
QCoro::Task<> forgetChatFiles(FolderGetter chatFilesFolder, QList<QString> mediaIds);

} // namespace ravolin
