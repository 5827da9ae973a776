#pragma once

#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "features/auth/data/firebase_session.h"
#include "features/auth/data/identity_endpoints.h"

#include <QCoroTask>
#include <QJsonObject>
#include <chrono>
#include <memory>

namespace ravolin {

class HttpTransport;
struct HttpRequest;

// The identity service's public REST interface: e-mail and password accounts, sign-in
// with Google or Apple ID tokens, lookups, mails and ID-token refresh. Every failure
// leaves it as a FirebaseRestException with one code; it keeps no state between calls.
// Its URLs carry the project key, so neither they nor the service's error texts are
// ever logged.
class FirebaseRestClient {
public:
    FirebaseRestClient(IdentityEndpoints endpoints, std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock);
    ~FirebaseRestClient();
    FirebaseRestClient(const FirebaseRestClient&) = delete;
    FirebaseRestClient& operator=(const FirebaseRestClient&) = delete;

    QCoro::Task<FirebaseSession> signInWithPassword(QString email, QString password);
    QCoro::Task<FirebaseSession> signUp(QString email, QString password);
    QCoro::Task<FirebaseSession> signInWithGoogleIdToken(QString googleIdToken);
    QCoro::Task<FirebaseSession> signInWithAppleIdToken(QString appleIdToken, QString rawNonce);
    QCoro::Task<FirebaseLookup> lookup(QString idToken);
    QCoro::Task<> sendPasswordResetEmail(QString email);
    QCoro::Task<> sendVerificationEmail(QString idToken);
    QCoro::Task<FirebaseTokens> refreshIdToken(QString refreshToken);

    // Longest wait for the connection to stand.
    static constexpr std::chrono::milliseconds kConnectTimeout{15000};
    // Longest wait for the next bytes of the answer.
    static constexpr std::chrono::milliseconds kReceiveTimeout{15000};

private:
    QCoro::Task<QJsonObject> callAccounts(QString method, QJsonObject body);
    QCoro::Task<FirebaseSession> signInWithIdp(QString postBody);

    QString m_apiKey;
    // The accounts calls and the token refresh live on different hosts.
    std::shared_ptr<HttpTransport> m_accounts;
    std::shared_ptr<HttpTransport> m_secureToken;
};

} // namespace ravolin
