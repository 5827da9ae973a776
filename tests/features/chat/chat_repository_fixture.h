#pragma once

#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/media/media_uploader.h"
#include "features/media/outbox_holds.h"
#include "support/fake_time.h"
#include "support/memory_secure_store.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ravolin::test {

// A chat repository of a signed-in user ("me") talking to the test backend over real
// HTTP and a real WebSocket on 127.0.0.1, with its store in a real SQLite file; the
// repository and the backend share fake time. A peer shares a direct room with me.
class ChatRepositoryFixture : public ::testing::Test {
protected:
    ChatRepositoryFixture() {
        backend.start();
        me = backend.addUser(testbackend::NewUser{QStringLiteral("me@example.test"), {}, QStringLiteral("Me")});
        peer = backend.addUser(testbackend::NewUser{QStringLiteral("bo@example.test"), {}, QStringLiteral("Bo")});
        directRoom = backend.chatRooms().directRoom(me.id, peer.id);
        client = signedInClient(me.id, secure);
        QDir(dir.path()).mkpath(QStringLiteral("databases"));
        QDir(dir.path()).mkpath(QStringLiteral("chat_outbox"));
        const QString databases = dir.filePath(QStringLiteral("databases"));
        holder = ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), [databases]() -> QCoro::Task<QString> { co_return databases; }};
        store = runTask(ChatStore::open(holder, me.id, outbox()));
    }

    ~ChatRepositoryFixture() override {
        if (repository) {
            runTask(repository->dispose().wait());
        }
        if (store->database()->isOpen()) {
            runTask(store->close());
        }
    }

    // An API client signed in as userId on the backend.
    std::shared_ptr<ApiClient> signedInClient(qint64 userId, std::shared_ptr<SecureStore> secrets) {
        const testbackend::IssuedTokens tokens = backend.issueSession(userId);
        auto made = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time),
                                                std::make_shared<TokenStore>(std::move(secrets)), time);
        runTask(made->storeSession(Session(tokens.accessToken, tokens.refreshToken, userId)));
        return made;
    }

    // What a repository of userId over api, its store and its outbox folder is made of.
    ChatRepository::Setup setupFor(qint64 userId, std::shared_ptr<ApiClient> api, std::shared_ptr<ChatStore> userStore,
                                   const QString& userOutbox) {
        ChatRepository::Setup setup;
        setup.userId = userId;
        Completer<std::shared_ptr<ChatStore>> opened;
        opened.complete(std::move(userStore));
        setup.store = opened.future();
        setup.api = std::make_shared<ChatsApi>(api, time);
        const std::shared_ptr<TimerFactory> socketTimers =
            socketOnRealTime ? std::shared_ptr<TimerFactory>(std::make_shared<QtTimerFactory>()) : time;
        setup.connect = [socketTimers](QUrl url) { return connectChatSocket(std::move(url), socketTimers); };
        setup.accessToken = [api](std::optional<QString> refused) { return api->ensureAccessToken(std::move(refused)); };
        setup.socketUrl = chatSocketUrl(backend.baseUrl());
        setup.clock = time;
        setup.timers = time;
        setup.outboxDirectory = fixedFolderGetter(userOutbox);
        setup.forgetFiles = [files = chatFiles()](QList<QString> mediaIds) {
            return forgetChatFiles(fixedFolderGetter(files), std::move(mediaIds));
        };
        setup.uploader = std::make_shared<MediaUploader>(api, std::make_shared<MediaHttpClient>(time, time), httpsOnlyUploads);
        setup.outboxHolds = outboxHolds;
        return setup;
    }

    // Makes the repository (not yet resumed).
    ChatRepository& make(ChatRepositoryTuning tuning = {}) {
        repository = std::make_shared<ChatRepository>(setupFor(me.id, client, store, outbox()), std::move(tuning));
        QObject::connect(repository.get(), &ChatRepository::incomingMessage, [this](const IncomingMessageEvent& event) {
            incoming << event.roomId;
        });
        QObject::connect(repository.get(), &ChatRepository::chatError, [this](const ChatErrorEvent& event) {
            errors << event.code;
            errorEvents << event;
        });
        QObject::connect(repository.get(), &ChatRepository::callFrame, [this](const QJsonObject& frame) { callFrames << frame; });
        return *repository;
    }

    // A chat repository of the user over userClient, with its store and outbox folder (not
    // yet resumed); the fixture's own repository is one of them.
    std::shared_ptr<ChatRepository> makeRepository(qint64 userId, std::shared_ptr<ApiClient> userClient,
                                                   std::shared_ptr<ChatStore> userStore, QString outboxFolder,
                                                   ChatRepositoryTuning tuning = {}) {
        return std::make_shared<ChatRepository>(setupFor(userId, std::move(userClient), std::move(userStore), outboxFolder),
                                                std::move(tuning));
    }

    // Resumes and waits until the first sync after "ready" has read the room list.
    ChatRepository& connectAndSync(ChatRepositoryTuning tuning = {}) {
        ChatRepository& made = repository ? *repository : make(std::move(tuning));
        const int handshakes = backend.chatSockets().readySockets();
        made.resume();
        EXPECT_TRUE(waitUntil([&] { return backend.chatSockets().readySockets() > handshakes && made.isOnline(); }));
        settleQueue();
        return made;
    }

    // Waits until every step queued so far on the repository's queue has ended.
    void settleQueue() {
        time->settle();
        runTask(repository->enqueue<void>([]() -> QCoro::Task<> { co_return; }));
        time->settle();
    }

    bool waitFor(const std::function<bool()>& condition) { return waitUntil([&] {
        time->settle();
        return condition();
    }); }

    // The seqs of the stored sent messages of the room, ascending.
    QList<qint64> storedSeqs(qint64 roomId) {
        QList<qint64> seqs;
        for (const ChatMessage& message : runTask(store->loadMessages(roomId, 100000))) {
            if (message.seq) {
                seqs << *message.seq;
            }
        }
        return seqs;
    }
    QList<qint64> serverSeqs(qint64 roomId) {
        QList<qint64> seqs;
        for (const testbackend::StoredChatMessage& message : backend.chatRooms().allMessages(roomId)) {
            seqs << message.seq;
        }
        return seqs;
    }
    std::optional<ChatRoom> storedRoom(qint64 roomId) { return runTask(store->roomById(roomId)); }
    QString outbox() const { return dir.filePath(QStringLiteral("chat_outbox")); }
    // Where received files are downloaded, a folder per media id.
    QString chatFiles() const { return dir.filePath(QStringLiteral("chat_files")); }
    // A file of size bytes in the outbox folder.
    QString outboxFile(const QString& name, qint64 size) const {
        const QString path = QDir(outbox()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }
    // A prepared photo in the outbox, with a thumbnail when thumbSize is given.
    PreparedAttachment preparedPhoto(const QString& name, qint64 size, std::optional<qint64> thumbSize = std::nullopt) const {
        PreparedAttachment photo;
        photo.kind = ChatMediaKind::image;
        photo.path = outboxFile(name + QStringLiteral(".jpg"), size);
        photo.mime = QStringLiteral("image/jpeg");
        photo.size = size;
        photo.width = 800;
        photo.height = 600;
        photo.name = name + QStringLiteral(".jpg");
        if (thumbSize) {
            photo.thumbPath = outboxFile(name + QStringLiteral("-thumb.jpg"), *thumbSize);
            photo.thumbSize = *thumbSize;
            photo.thumbWidth = 160;
            photo.thumbHeight = 120;
        }
        return photo;
    }
    // The unsent message of the client id as stored now.
    std::optional<ChatMessage> unsent(const QString& clientId) { return runTask(store->unsentByClientId(clientId)); }
    QList<ChatMessage> pending() { return runTask(store->pendingMessages()); }
    int authsSeen() { return static_cast<int>(backend.chatSockets().presentedTokens().size()); }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<ApiClient> client;
    QTemporaryDir dir;
    ChatDatabaseFactory holder;
    std::shared_ptr<ChatStore> store;
    testbackend::SeededUser me;
    testbackend::SeededUser peer;
    qint64 directRoom = 0;
    std::shared_ptr<ChatRepository> repository;
    // What the room screens' composers and recorders hold in the outbox.
    std::shared_ptr<OutboxHolds> outboxHolds = std::make_shared<OutboxHolds>();
    // Whether the uploader refuses storage addresses that are not https, as in release builds.
    bool httpsOnlyUploads = false;
    // The socket's pings on real time: a test that moves fake time on by many minutes at
    // once would otherwise see every ping go unanswered and the connection cut.
    bool socketOnRealTime = false;
    QList<qint64> incoming;
    QStringList errors;
    QList<ChatErrorEvent> errorEvents;
    QList<QJsonObject> callFrames;
};

} // namespace ravolin::test
