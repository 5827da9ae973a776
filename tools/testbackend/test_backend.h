#pragma once

#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "identity/identity_store.h"
#include "server/fault_rules.h"
#include "server/request_log.h"
#include "users/account_store.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace ravolin::testbackend {

class BackendDatabase;
class CallEndings;
class CallHistory;
class CallsArea;
class BackendServer;
class ChatArea;
class ChatControlArea;
class ChatRooms;
class ChatSocketHub;
class ControlArea;
class GroupCallsArea;
class DemoChats;
class DevicesArea;
class IdentityArea;
class MediaArea;
class MediaStorage;
class OAuthArea;
class PeopleArea;
class PostsArea;
class Router;
class UsersArea;

// The local backend: a real HTTP server on 127.0.0.1 with its own SQLite file, which
// speaks the app's REST protocol and can be seeded and told to misbehave. Tests run it
// in their own process; the command-line tool runs it for scripts.
class TestBackend {
public:
    struct Options {
        // Empty: a file in a temporary folder that goes with the backend.
        QString databasePath;
        // Default: the system clock and Qt's timers. Tests pass fake time, so that
        // delays and token lifetimes follow it.
        std::shared_ptr<Clock> clock;
        std::shared_ptr<TimerFactory> timers;
        AccountStore::Settings accounts;
    };

    explicit TestBackend(Options options = {});
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port); answers the port. Fails with
    // std::runtime_error when it cannot listen.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    // Where the identity emulator answers: the identity REST calls, and its token refresh.
    QUrl identityBaseUrl() const;
    QUrl secureTokenBaseUrl() const;

    // Seeding.
    AccountStore& accounts() { return *m_accounts; }
    SeededUser addUser(const NewUser& user) { return m_accounts->createUser(user); }
    IssuedTokens issueSession(qint64 userId) { return m_accounts->issueSession(userId); }

    // The identity emulator's identities, tokens and mails.
    IdentityStore& identity() { return *m_identities; }
    // A verified identity with a password and the backend user it signs in as.
    SeededUser addSignInUser(const NewUser& user);
    // Media storage: bytes served at mediaUrl(name), which takes any query.
    void putMedia(const QString& name, QByteArray bytes, QByteArray contentType = QByteArrayLiteral("image/png"));
    QUrl mediaUrl(const QString& name) const;

    // The fake Google and Apple authorisation servers, and the Apple redirect page.
    OAuthArea& oauth() { return *m_oauthArea; }
    QUrl googleAuthEndpoint() const;
    QUrl googleTokenEndpoint() const;
    QUrl appleAuthEndpoint() const;
    QUrl appleRedirectUrl() const;

    // The three-step upload: media records, the storage's upload addresses on a port of
    // their own, completion and signed links, with the storage's faults.
    MediaArea& media() { return *m_mediaArea; }
    // "http://127.0.0.1:<storage port>"
    QUrl storageBaseUrl() const;

    // Chat rooms and messages, and the chat socket at /v1/ws with its faults.
    ChatRooms& chatRooms() { return *m_chatRooms; }
    ChatSocketHub& chatSockets() { return *m_chatSockets; }
    // The demo account's friends, rooms and history, and the friend who answers.
    void seedDemoChats(qint64 demoUserId);
    // The heavy account on top of the demo's: 200 friends, 1,000 rooms and one room of
    // 100,000 messages (see HeavyDemo); answers that room's id.
    qint64 seedHeavyDemo(qint64 demoUserId);
    // The one-to-one calls and their frames on the chat socket.
    CallsArea& calls() { return *m_calls; }
    // Every user's past calls, and what the ring and the end of a call leave behind.
    CallHistory& callHistory() { return *m_callHistory; }
    CallEndings& callEndings() { return *m_callEndings; }
    // The group calls of group rooms and their frames on the chat socket.
    GroupCallsArea& groupCalls() { return *m_groupCalls; }
    PeopleArea& people() { return *m_people; }
    // Posts, comments, likes and saves, on the people area's friendships.
    PostsArea& posts() { return *m_posts; }
    // The push tokens of the users' devices.
    DevicesArea& devices() { return *m_devices; }

    // Faults for the next requests on a path.
    void failNext(Fault fault) { m_faults.add(std::move(fault)); }
    void clearFaults() { m_faults.clear(); }
    // Closes every open connection now.
    void dropConnections();
    // Answers now waiting for their delay.
    int heldAnswers() const;

    // What the server received, all or on one path, oldest first.
    QList<ReceivedRequest> received(const QString& path = {}) const { return m_log.received(path); }
    void clearReceived() { m_log.clear(); }

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<BackendDatabase> m_database;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<IdentityStore> m_identities;
    FaultRules m_faults;
    RequestLog m_log;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<UsersArea> m_users;
    std::unique_ptr<IdentityArea> m_identityArea;
    std::unique_ptr<OAuthArea> m_oauthArea;
    std::unique_ptr<ControlArea> m_control;
    std::unique_ptr<ChatRooms> m_chatRooms;
    std::unique_ptr<ChatSocketHub> m_chatSockets;
    std::unique_ptr<ChatArea> m_chatArea;
    std::unique_ptr<ChatControlArea> m_chatControl;
    std::unique_ptr<DemoChats> m_demoChats;
    std::unique_ptr<MediaStorage> m_media;
    std::unique_ptr<MediaArea> m_mediaArea;
    std::unique_ptr<CallsArea> m_calls;
    std::unique_ptr<CallHistory> m_callHistory;
    std::unique_ptr<CallEndings> m_callEndings;
    std::unique_ptr<GroupCallsArea> m_groupCalls;
    std::unique_ptr<PeopleArea> m_people;
    std::unique_ptr<PostsArea> m_posts;
    std::unique_ptr<DevicesArea> m_devices;
    std::unique_ptr<BackendServer> m_server;
    quint16 m_port = 0;
    // The storage's upload side, on a server of its own.
    std::unique_ptr<Router> m_storageRouter;
    FaultRules m_storageFaults;
    RequestLog m_storageLog;
    std::unique_ptr<BackendServer> m_storageServer;
    quint16 m_storagePort = 0;
};

} // namespace ravolin::testbackend
