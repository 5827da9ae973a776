/*
 * Runs sign-up, verification, token refresh, sign-out and a refused sign-in, then searches the
 * captured log for the secrets used on the way. The capture has to start before the first call,
 * and the secrets can be collected only after the last one, since they are read from the requests
 * the backend received.
 */
#include "auth_stack.h"

#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "features/auth/data/sign_out_hooks.h"
#include "support/log_capture.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::AuthStack;
using testbackend::Fault;

// Every secret that crossed the wire: passwords, identity tokens, the backend's tokens
// and the identity project's key, read back from what the backend received.
QStringList secretsOf(const AuthStack& stack, const QString& password) {
    QStringList secrets{password, AuthStack::kApiKey};
    for (const auto& request : stack.backend.received()) {
        const QJsonObject body = request.json();
        for (const char* key : {"password", "idToken", "refreshToken"}) {
            if (body.value(QLatin1String(key)).isString()) {
                secrets.append(body.value(QLatin1String(key)).toString());
            }
        }
        const QUrlQuery form(QString::fromUtf8(request.body));
        // The token travels under two spellings: refreshToken in JSON bodies and refresh_token in
        // form bodies, where percent escapes have to be undone to get its plain form.
        if (form.hasQueryItem(QStringLiteral("refresh_token"))) {
            secrets.append(form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded));
        }
        const QByteArray bearer = request.header("authorization").value_or(QByteArray());
        if (bearer.startsWith("Bearer ")) {
            // Skips the seven characters of "Bearer ", so "Bearer abc" gives "abc".
            secrets.append(QString::fromLatin1(bearer.mid(7)));
        }
    }
    // Every line contains the empty string, so one left in the list would fail the search.
    // Duplicates would inflate the count the test relies on.
    secrets.removeAll(QString());
    secrets.removeDuplicates();
    return secrets;
}

TEST(AuthLog, AFullSignInAndSignOutLogsNoPasswordTokenOrKey) {
    AuthStack stack;
    const QString password = QStringLiteral("s3cret-Passw0rd");
    test::LogCapture log;

    runTask(stack.controller().restore());
    runTask(stack.controller().signUp(QStringLiteral("ann@example.com"), password));
    ASSERT_TRUE(stack.backend.identity().followLink(stack.backend.identity().mails().first().oobCode));
    ASSERT_TRUE(runTask(stack.controller().checkVerified()));
    runTask(stack.controller().saveProfileName(QStringLiteral("Ann"), std::nullopt));
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
    // A refresh of the backend's tokens and some failures, so that the log has lines to check.
    stack.backend.accounts().expireAccessTokens();
    runTask(stack.authService().fetchAccount());
    // The co_return after the throw is not reached, but it makes the lambda a coroutine, so the
    // error arises in the task and not in the plain call.
    stack.container().read(signOutHooksProvider)->add([]() -> QCoro::Task<> {
        throw StateError(QStringLiteral("hook failed"));
        co_return;
    });
    // The fake cache holds a reference to this flag, so setting it now still affects the coming
    // wipe.
    stack.mediaCacheFails = true;
    runTask(stack.controller().signOut());
    // The wipe may outlast signOut(), and its log lines have to be in before the search.
    stack.awaitWipes();
    stack.backend.failNext(Fault::answering(QStringLiteral("/identity/v1/accounts:signInWithPassword"), 400,
                                            QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", "USER_DISABLED"}}}})));
    EXPECT_THROW(runTask(stack.controller().signInWithPassword(QStringLiteral("ann@example.com"), password)), AuthFailure);

    const QStringList secrets = secretsOf(stack, password);
    // The password, the key, two identity tokens, refresh tokens and access tokens at the least.
    ASSERT_GE(secrets.size(), 6);
    // With an empty log the loops below would pass without checking anything.
    ASSERT_GE(log.lines().size(), 3);
    std::cerr << "SECRETS " << secrets.size() << " " << log.joined().toStdString() << std::endl;
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }
}

} // namespace
} // namespace ravolin
