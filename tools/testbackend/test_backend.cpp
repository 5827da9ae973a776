/*
 * Assembles the whole backend and wires its parts together. The constructor creates the stores
 * first, then the areas that register their routes on a shared router, and last the two HTTP
 * servers that serve the routers; start() opens their ports. Areas that need each other are joined
 * by callbacks set once both exist. The main server and the media storage server have separate
 * routers, faults and logs, and chat, call and group call frames share the chat socket hub.
 */
#include "test_backend.h"

#include "calls/call_endings.h"
#include "calls/call_history.h"
#include "calls/calls_area.h"
#include "calls/group_calls_area.h"
#include "chat/chat_area.h"
#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "chat/demo_chats.h"
#include "chat/heavy_demo.h"
#include "control/chat_control_area.h"
#include "control/control_area.h"
#include "devices/devices_area.h"
#include "identity/identity_area.h"
#include "media/media_area.h"
#include "media/media_storage.h"
#include "oauth/oauth_area.h"
#include "people/people_area.h"
#include "posts/posts_area.h"
#include "server/backend_database.h"
#include "server/backend_server.h"
#include "server/router.h"
#include "users/users_area.h"

#include <QTcpServer>
#include <stdexcept>

namespace ravolin::testbackend {

// The order of construction matters: the stores and areas are passed on by reference, so each must
// exist before the next one takes it. The callbacks look members up through this when they run,
// which lets them name parts built further down, but they must not be called before those parts
// exist.
TestBackend::TestBackend(Options options) : m_options(std::move(options)) {
    if (!m_options.clock) {
        m_options.clock = std::make_shared<SystemClock>();
    }
    if (!m_options.timers) {
        m_options.timers = std::make_shared<QtTimerFactory>();
    }
    QString databasePath = m_options.databasePath;
    // Without a path the database goes into a temporary folder held by m_folder, which is deleted
    // along with that object. A path given by the caller is used as it is.
    if (databasePath.isEmpty()) {
        m_folder = std::make_unique<QTemporaryDir>();
        if (!m_folder->isValid()) {
            throw std::runtime_error("cannot make a folder for the backend database");
        }
        databasePath = m_folder->filePath(QStringLiteral("backend.db"));
    }
    m_database = std::make_unique<BackendDatabase>(databasePath);
    m_accounts = std::make_unique<AccountStore>(*m_database, *m_options.clock, m_options.accounts);
    m_identities = std::make_unique<IdentityStore>(*m_database, *m_options.clock);
    m_router = std::make_unique<Router>();
    m_users = std::make_unique<UsersArea>(*m_accounts);
    m_users->addRoutes(*m_router);
    m_identityArea = std::make_unique<IdentityArea>(*m_identities, *m_accounts);
    m_identityArea->addRoutes(*m_router);
    m_oauthArea = std::make_unique<OAuthArea>(*m_identities);
    // Passed as a function, not a value, because the port is not known until start() has listened.
    m_oauthArea->addRoutes(*m_router, [this] { return baseUrl(); });
    m_control = std::make_unique<ControlArea>(*m_accounts, m_faults, m_log, [this] { dropConnections(); });
    m_control->addRoutes(*m_router);
    m_media = std::make_unique<MediaStorage>();
    m_media->addRoutes(*m_router);
    m_mediaArea = std::make_unique<MediaArea>(*m_database, *m_users, *m_options.clock, [this] { return baseUrl(); },
                                              [this] { return storageBaseUrl(); });
    m_mediaArea->addRoutes(*m_router);
    // The storage server answers from its own router, so storage routes are not reachable on the
    // main port.
    m_storageRouter = std::make_unique<Router>();
    m_mediaArea->addStorageRoutes(*m_storageRouter);
    m_chatRooms = std::make_unique<ChatRooms>(*m_database, *m_accounts, *m_options.clock);
    m_chatRooms->setMedia([this](const QString& id, const std::optional<QString>& thumbId) { return m_mediaArea->render(id, thumbId); },
                          [this](const QString& id) { return m_mediaArea->reference(id); });
    m_chatSockets = std::make_unique<ChatSocketHub>(*m_chatRooms, *m_accounts, *m_options.timers, *m_options.clock);
    m_chatSockets->setMediaCheck([this](const QString& id, qint64 userId) { return m_mediaArea->isAttachable(id, userId); });
    m_chatArea = std::make_unique<ChatArea>(*m_chatRooms, *m_chatSockets, *m_users, *m_mediaArea, *m_options.clock);
    m_chatArea->addRoutes(*m_router);
    m_chatControl = std::make_unique<ChatControlArea>(*m_chatRooms, *m_chatSockets);
    m_chatControl->addRoutes(*m_router);
    m_people = std::make_unique<PeopleArea>(*m_database, *m_accounts, *m_users);
    m_people->addRoutes(*m_router);
    // Presence comes from the chat sockets and blocks come from people, while people and rooms are
    // built at different times; setters close the circle after both exist.
    m_people->setPresence([this](qint64 userId) { return m_chatSockets->isOnline(userId); });
    m_chatRooms->setBlocks([this](qint64 blocker, qint64 blocked) { return m_people->isBlocked(blocker, blocked); });
    m_posts = std::make_unique<PostsArea>(*m_database, *m_accounts, *m_users, *m_mediaArea, *m_options.clock);
    m_posts->addRoutes(*m_router);
    m_posts->addControlRoutes(*m_router);
    // The account store is built before media, people and posts, which take it or depend on it, so
    // their lookups are handed over here. The entries are positional: the last three each take a
    // user id, so swapping them could still compile and report the wrong count.
    m_accounts->setSources(AccountSources{
        [this](const QString& mediaId) { return m_mediaArea->render(mediaId, std::nullopt); },
        [this](const QString& mediaId, qint64 userId) { return m_mediaArea->isAttachable(mediaId, userId); },
        [this](qint64 userId) { return m_people->friendCount(userId); },
        [this](qint64 userId) { return m_posts->postCount(userId); },
        [this](qint64 userId) { return m_posts->savedCount(userId); },
    });
    m_devices = std::make_unique<DevicesArea>(*m_database, *m_users);
    m_devices->addRoutes(*m_router);
    m_calls = std::make_unique<CallsArea>(*m_users, *m_options.clock, *m_options.timers);
    m_calls->addRoutes(*m_router);
    m_calls->addControlRoutes(*m_router);
    // Calls ring in direct rooms of the chat store, and their frames go over the chat socket.
    m_calls->setRoomPeer([this](qint64 roomId, qint64 callerId) -> std::optional<qint64> {
        // An unknown room, a group, or a caller who is not a member yields no peer.
        if (!m_chatRooms->exists(roomId) || m_chatRooms->isGroup(roomId) || !m_chatRooms->isMember(roomId, callerId)) {
            return std::nullopt;
        }
        // Takes the first member who is not the caller. In a room with members 7 and 9, caller 7
        // gets 9; a room with the caller alone yields none.
        for (const qint64 member : m_chatRooms->memberIds(roomId)) {
            if (member != callerId) {
                return member;
            }
        }
        return std::nullopt;
    });
    m_calls->setFrameSender([this](qint64 userId, const QJsonObject& frame) { m_chatSockets->sendToUser(userId, frame); });
    m_groupCalls = std::make_unique<GroupCallsArea>(*m_users, *m_chatRooms, *m_options.clock, *m_options.timers);
    m_groupCalls->addRoutes(*m_router);
    m_groupCalls->addControlRoutes(*m_router);
    m_groupCalls->setFrameSender([this](qint64 userId, const QJsonObject& frame) { m_chatSockets->sendToUser(userId, frame); });
    // Both kinds of call share one handler, told apart by the frame's type. The trailing dot is
    // part of the prefix, and a frame with a missing or non-string type reads as empty and goes to
    // m_calls.
    m_chatSockets->setCallFrameHandler([this](qint64 userId, const QJsonObject& frame) {
        return frame.value(QStringLiteral("type")).toString().startsWith(QStringLiteral("call.group."))
                   ? m_groupCalls->handleClientFrame(userId, frame)
                   : m_calls->handleClientFrame(userId, frame);
    });
    m_callHistory = std::make_unique<CallHistory>(
        *m_users,
        [this](qint64 userId) {
            // Deletion is read from the account's status, separately from the JSON that supplies
            // the name and avatar.
            const QJsonObject account = m_accounts->account(userId);
            return QJsonObject{{QStringLiteral("id"), userId},
                               {QStringLiteral("displayName"), account.value(QStringLiteral("displayName"))},
                               {QStringLiteral("avatar"), account.value(QStringLiteral("avatar"))},
                               {QStringLiteral("deleted"), m_accounts->statusOf(userId) == UserStatus::deleted}};
        },
        [this](qint64 roomId) {
            const QJsonObject room = m_chatRooms->roomJson(roomId, 0, [](qint64) { return false; });
            return QJsonObject{{QStringLiteral("id"), roomId},
                               {QStringLiteral("name"), room.value(QStringLiteral("name"))},
                               {QStringLiteral("avatar"), room.value(QStringLiteral("avatar"))}};
        });
    m_callHistory->addRoutes(*m_router);
    // Needs both call areas, the history and the sockets by reference, so it comes after all of
    // them.
    m_callEndings = std::make_unique<CallEndings>(*m_calls, *m_groupCalls, *m_callHistory, *m_chatSockets, *m_options.timers);
    m_server = std::make_unique<BackendServer>(*m_router, m_faults, m_log, *m_options.clock, *m_options.timers);
    m_storageServer =
        std::make_unique<BackendServer>(*m_storageRouter, m_storageFaults, m_storageLog, *m_options.clock, *m_options.timers);
    // The hub is the context object, so the connection ends when the hub is destroyed and the
    // lambda is not run for a hub that is gone.
    QObject::connect(m_server.get(), &BackendServer::newWebSocketConnection, m_chatSockets.get(), [this] {
        // Drains the queue, as several sockets may be waiting by the time the signal is handled.
        // accept() hands each one to the hub.
        while (m_server->hasPendingWebSocketConnections()) {
            m_chatSockets->accept(m_server->nextPendingWebSocketConnection());
        }
    });
}

void TestBackend::seedDemoChats(qint64 demoUserId) {
    // Created on first use and kept as a member, so later calls seed through the same object.
    if (!m_demoChats) {
        m_demoChats = std::make_unique<DemoChats>(*m_accounts, *m_chatRooms, *m_chatSockets, *m_options.clock, *m_options.timers);
    }
    m_demoChats->seed(demoUserId);
}

qint64 TestBackend::seedHeavyDemo(qint64 demoUserId) {
    // A temporary that lives for this one call, unlike DemoChats, which stays with the backend.
    return HeavyDemo(*m_database, *m_accounts, *m_chatRooms, *m_people, *m_mediaArea, *m_options.clock).seed(demoUserId);
}

// Defined here because deleting through the unique_ptr members needs their complete types, which
// the includes above supply.
TestBackend::~TestBackend() = default;

quint16 TestBackend::start(quint16 port) {
    // With port 0 the system picks a free port. listen() returns the port actually bound, or 0 on
    // failure, so the result is stored rather than the argument.
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    if (m_port == 0) {
        throw std::runtime_error("the backend cannot listen on 127.0.0.1");
    }
    // Storage takes whatever port is free, whichever port the caller asked for; storageBaseUrl()
    // tells which one it got.
    m_storagePort = m_storageServer->listen(QHostAddress::LocalHost, 0);
    if (m_storagePort == 0) {
        throw std::runtime_error("the media storage cannot listen on 127.0.0.1");
    }
    return m_port;
}

QUrl TestBackend::storageBaseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_storagePort));
}

QUrl TestBackend::baseUrl() const {
    // Meaningful after start() has succeeded, as are the URLs below that are built from it.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void TestBackend::putMedia(const QString& name, QByteArray bytes, QByteArray contentType) {
    m_media->put(name, std::move(bytes), std::move(contentType));
}

QUrl TestBackend::mediaUrl(const QString& name) const {
    // These files are served by the main server, where m_media has its routes, not by the storage
    // server.
    return QUrl(baseUrl().toString() + QStringLiteral("/storage/") + name);
}

int TestBackend::heldAnswers() const {
    // Counts the main server's delayed answers; those held by the storage server are not included.
    return m_server->heldAnswers();
}

QUrl TestBackend::identityBaseUrl() const {
    return QUrl(baseUrl().toString() + QStringLiteral("/identity"));
}

QUrl TestBackend::secureTokenBaseUrl() const {
    return QUrl(baseUrl().toString() + QStringLiteral("/securetoken"));
}

QUrl TestBackend::googleAuthEndpoint() const {
    return QUrl(baseUrl().toString() + QStringLiteral("/oauth/google/o/oauth2/v2/auth"));
}

QUrl TestBackend::googleTokenEndpoint() const {
    return QUrl(baseUrl().toString() + QStringLiteral("/oauth/google/token"));
}

QUrl TestBackend::appleAuthEndpoint() const {
    return QUrl(baseUrl().toString() + QStringLiteral("/oauth/apple/auth/authorize"));
}

QUrl TestBackend::appleRedirectUrl() const {
    return QUrl(baseUrl().toString() + QStringLiteral("/auth/apple/callback"));
}

SeededUser TestBackend::addSignInUser(const NewUser& user) {
    // The account comes first because the identity takes its email and password from the seeded
    // result, and the link needs the ids of both.
    const SeededUser seeded = m_accounts->createUser(user);
    const Identity identity = m_identities->createIdentity(NewIdentity{seeded.email, seeded.password, true, user.displayName});
    m_identities->linkBackendUser(identity.localId, seeded.id);
    return seeded;
}

void TestBackend::dropConnections() {
    m_server->dropConnections();
    m_storageServer->dropConnections();
    // Chat sockets were handed to the hub when accepted, so they are closed through it and not
    // through the HTTP server.
    m_chatSockets->dropAll();
}

} // namespace ravolin::testbackend
