/*
 * Checks how a client session ends: by logout, by expiry, by a failed store write or by being
 * overtaken by another session. Each test signs in or stores a session, ends it, and compares the
 * access token in the client, the refresh token in the secure store and the requests the backend
 * received. Failures are switched on in the store or the backend to show that local cleanup still
 * happens. The last test gathers the tokens from many such paths and searches logs, texts and
 * files for them.
 */
#include "core/async/run_task.h"
#include "core/net/session.h"
#include "net_fixture.h"
#include "support/log_capture.h"

#include <QDirIterator>
#include <QStandardPaths>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;
using testbackend::Fault;

namespace {

const QString kLogout = QStringLiteral("/v1/auth/logout");
const QString kRefresh = QStringLiteral("/v1/auth/refresh");

// Gives these tests a suite name of their own; the fixture is used as it is.
class SessionExpiryTest : public NetTest {};

} // namespace

TEST_F(SessionExpiryTest, LogoutEndsTheSessionLocallyThenAtTheServer) {
    signIn();
    runTask(client->logout());
    EXPECT_FALSE(client->accessToken());
    EXPECT_FALSE(storedRefreshToken());
    const auto posts = backend->received(kLogout);
    ASSERT_EQ(posts.size(), 1);
    // The refresh token in the body is what identifies the session; the post carries no
    // authorization header.
    EXPECT_EQ(posts[0].json().value(QStringLiteral("refreshToken")).toString(), tokens.refreshToken);
    EXPECT_FALSE(posts[0].header("authorization"));
    // The server has forgotten the session.
    EXPECT_TRUE(std::holds_alternative<testbackend::Refusal>(backend->accounts().refresh(tokens.refreshToken)));
}

TEST_F(SessionExpiryTest, LogoutNeverFailsBecauseOfTheNetworkOrTheStore) {
    // Offline: the post fails and is ignored.
    signIn();
    // The backend still records the dropped post, which is why the count below is 1 although no
    // answer came back.
    backend->failNext(Fault::dropping(kLogout));
    runTask(client->logout());
    EXPECT_FALSE(client->accessToken());
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_EQ(receivedOn(kLogout), 1);

    // Nothing stored: nothing to tell the server.
    signIn(QStringLiteral("second@example.test"));
    // Takes away the refresh token while the client keeps its access token. Logout then has
    // nothing to send, so the count stays at the 1 from the first part.
    secureStore->values.clear();
    runTask(client->logout());
    EXPECT_FALSE(client->accessToken());
    EXPECT_EQ(receivedOn(kLogout), 1);

    // A store that can be neither read nor cleared only costs two log lines.
    signIn(QStringLiteral("third@example.test"));
    LogCapture log;
    secureStore->failReads = true;
    secureStore->failRemoves = true;
    runTask(client->logout());
    EXPECT_FALSE(client->accessToken());
    EXPECT_EQ(receivedOn(kLogout), 1);
    // The order of the lines shows that logout reads the stored token before it clears the
    // storage. Only the type of the error is logged.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("logout: stored token unreadable (SecureStoreError)"),
                                        QStringLiteral("logout: storage not cleared (SecureStoreError)")}));
}

TEST_F(SessionExpiryTest, ExpiryEndsTheSessionEvenWhenTheStoreOrTheCallbackFails) {
    signIn();
    LogCapture log;
    int calls = 0;
    // The callback runs while the close reason is still pending, and its exception is logged, not
    // passed on. The caller of expireSession gets the ApiError either way, and the reason is gone
    // afterwards.
    client->setOnSessionExpired([&] {
        ++calls;
        EXPECT_EQ(client->pendingCloseReason(), AccountClosed::deleted);
        throw StateError(QStringLiteral("listener gone"));
    });
    secureStore->failRemoves = true;
    try {
        runTask(client->expireSession(AccountClosed::deleted));
        FAIL() << "no failure";
    } catch (const ApiError& error) {
        EXPECT_TRUE(isInvalidRefreshToken(error));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(client->accessToken());
    EXPECT_FALSE(client->pendingCloseReason());
    // The storage is cleared before the callback runs, as the order of these lines shows.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("session expired: storage not cleared (SecureStoreError)"),
                                        QStringLiteral("onSessionExpired failed (StateError)")}));
}

TEST_F(SessionExpiryTest, AnExpiryCallbackIsRemovedOnlyByItsOwnRegistration) {
    signIn();
    QStringList called;
    // The second registration replaces the first, so the first id is stale by the time it is
    // removed. Removing by a stale id must leave the current callback alone; otherwise an old
    // owner could silence a newer one.
    const quint64 first = client->setOnSessionExpired([&] { called << QStringLiteral("first"); });
    client->setOnSessionExpired([&] { called << QStringLiteral("second"); });
    client->removeOnSessionExpired(first);
    EXPECT_THROW(runTask(client->expireSession()), ApiError);
    EXPECT_EQ(called, QStringList{QStringLiteral("second")});
}

namespace {
// Whether an expiry callback is running, and whether its captures were destroyed meanwhile.
bool g_callbackRunning = false;
// These flags live outside the callback because the deleter of a capture has to read them at the
// moment the captures are destroyed.
bool g_capturesDestroyedWhileRunning = false;
} // namespace

TEST_F(SessionExpiryTest, AnExpiryCallbackMayRemoveItselfWhileItRuns) {
    // The owner of the callback lets go of the client while it handles the expiry.
    signIn();
    g_capturesDestroyedWhileRunning = false;
    // The deleter runs when the last copy goes, so it tells whether the callback's captures died
    // while the callback was still running.
    auto captured = std::shared_ptr<int>(new int(0), [](int* value) {
        g_capturesDestroyedWhileRunning = g_capturesDestroyedWhileRunning || g_callbackRunning;
        delete value;
    });
    // The id is known only after registration returns, so the callback shares a cell that is
    // filled in afterwards.
    const auto id = std::make_shared<quint64>(0);
    *id = client->setOnSessionExpired([client = client.get(), id, captured] {
        g_callbackRunning = true;
        // If removal destroyed the stored function at once, the running callback would lose its
        // own captures, including this client pointer and the id.
        client->removeOnSessionExpired(*id);
        g_callbackRunning = false;
    });
    // Gives up the test's own copy. Otherwise it would keep the value alive and the deleter could
    // not notice captures that were destroyed too early.
    captured.reset();
    EXPECT_THROW(runTask(client->expireSession()), ApiError);
    EXPECT_FALSE(g_capturesDestroyedWhileRunning);
}

TEST_F(SessionExpiryTest, ATokenThatCannotBeStoredLeavesNoAccessToken) {
    LogCapture log;
    // The session counts only once its refresh token is stored: when the write fails, the access
    // token must not stay usable in memory.
    secureStore->failWrites = true;
    try {
        runTask(client->storeSession(Session(QStringLiteral("at"), QStringLiteral("rt"), 1)));
        FAIL() << "no failure";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::unknown);
    }
    EXPECT_FALSE(client->accessToken());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("session not stored (SecureStoreError)")});
}

TEST_F(SessionExpiryTest, AnOvertakenSessionIsDroppedOnlyWhileNoOtherTookItsPlace) {
    // Still the current one: the whole session goes.
    runTask(client->storeSession(Session(QStringLiteral("at-1"), QStringLiteral("rt-1"), 1)));
    // Dropping the current session raises the generation by one. The second drop finds no session
    // and only removes the leftover token, so the generation stays at that value.
    const quint64 generation = client->generation();
    runTask(client->dropOvertakenSession(QStringLiteral("at-1")));
    EXPECT_FALSE(client->accessToken());
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_EQ(client->generation(), generation + 1);

    // Already cleared, but its refresh token was written after: it goes too.
    secureStore->values.insert(kRefreshTokenKey, QStringLiteral("rt-1"));
    runTask(client->dropOvertakenSession(QStringLiteral("at-1")));
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_EQ(client->generation(), generation + 1);

    // Another session is current: it stays.
    runTask(client->storeSession(Session(QStringLiteral("at-2"), QStringLiteral("rt-2"), 2)));
    runTask(client->dropOvertakenSession(QStringLiteral("at-1")));
    EXPECT_EQ(client->accessToken(), QStringLiteral("at-2"));
    EXPECT_EQ(storedRefreshToken(), QStringLiteral("rt-2"));
}

TEST_F(SessionExpiryTest, TokensAppearInNoLogLineNoTextFormAndNoFile) {
    LogCapture log;
    QStringList secrets;
    QStringList texts;
    // Called after every step, because a refresh or a new sign-in replaces the tokens and the
    // earlier ones must be searched for too.
    const auto collect = [&] {
        if (client->accessToken()) {
            secrets << *client->accessToken();
        }
        if (storedRefreshToken()) {
            secrets << *storedRefreshToken();
        }
    };
    // Runs a task that may fail but does not have to: the texts of an error are kept, a success
    // adds none, and the tokens are collected in both cases.
    const auto failure = [&](auto task) {
        try {
            runTask(std::move(task));
        } catch (const Error& error) {
            texts << error.message() << QString::fromUtf8(error.what());
        }
        collect();
    };

    signIn();
    collect();
    texts << Session(tokens.accessToken, tokens.refreshToken, tokens.userId).toString();
    // A refresh, answers that do not read, a store that refuses, a refused token, a logout.
    backend->accounts().expireAccessTokens();
    failure(client->get(QStringLiteral("/v1/me")));
    // Status 200 with the number 5 where a token string belongs: an answer that arrives but cannot
    // be read as a session.
    backend->failNext(Fault::answering(kRefresh, 200, QJsonDocument(QJsonObject{{QStringLiteral("refreshToken"), 5}})));
    failure(client->refreshOnce().wait());
    secureStore->failWrites = true;
    failure(client->refreshOnce().wait());
    // Writes must work again before the next sign-in, because storeSession fails when the token
    // cannot be written.
    secureStore->failWrites = false;
    signIn(QStringLiteral("second@example.test"));
    collect();
    // tokens now holds the second user's pair, so this revokes the session the client is using and
    // the refresh is refused.
    backend->accounts().revokeSessionOf(tokens.refreshToken);
    failure(client->refreshOnce().wait());
    signIn(QStringLiteral("third@example.test"));
    collect();
    failure(client->logout());

    secrets.removeDuplicates();
    // Three sign-ins with two tokens each give at least 6 different secrets. This and the check
    // for log lines keep the searches below from passing on empty data.
    ASSERT_GE(secrets.size(), 6);
    EXPECT_FALSE(log.lines().isEmpty());
    const QString logged = log.joined();
    const QString textForms = texts.join(QLatin1Char('\n'));
    for (const QString& secret : secrets) {
        EXPECT_FALSE(logged.contains(secret));
        EXPECT_FALSE(textForms.contains(secret));
    }
    // Nothing the app writes on its own holds a token.
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation,
                                QStandardPaths::CacheLocation, QStandardPaths::TempLocation}) {
        QDirIterator files(QStandardPaths::writableLocation(location), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Files above 10 MiB and files that cannot be opened are skipped, since the shared
            // temp folder may hold things other programs put there.
            if (file.size() > 10 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray content = file.readAll();
            for (const QString& secret : secrets) {
                EXPECT_FALSE(content.contains(secret.toUtf8())) << file.fileName().toStdString();
            }
        }
    }
}
