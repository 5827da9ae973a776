#pragma once

#include "core/async/cancel_token.h"
#include "core/async/lifetime.h"
#include "core/net/account_closed.h"
#include "core/state/provider.h"
#include "features/auth/data/firebase_rest_client.h"
#include "features/auth/data/profile_update.h"
#include "features/auth/data/sign_in_result.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class ApiClient;

// What the Apple browser flow answers.
struct AppleSignInAnswer {
    QString idToken;
    QString rawNonce;
    std::optional<QString> displayName;
};

// The browser flows of Google and Apple: none means the user cancelled or no answer came.
struct BrowserSignIn {
    std::function<QCoro::Task<std::optional<QString>>()> google;
    std::function<QCoro::Task<std::optional<AppleSignInAnswer>>()> apple;
};

// The account a /v1/me answer carries. An answer that does not read as an account is
// logged ("me: unexpected response (" + the failure's type + ")") and fails as an
// ApiError of kind unknown.
UserAccount accountFromResponse(const QJsonObject& answer);

// The desktop's browser flows. Until they are part of the app, starting one fails, and
// the sign-in reports that it could not sign in.
extern const Provider<BrowserSignIn> browserSignInProvider;

// Turns an identity (e-mail and password, Google, Apple) into a backend session: every
// sign-in looks the identity up to learn whether its e-mail is verified, then exchanges
// its ID token for the backend's token pair and fetches the account. It also restores,
// signs out, verifies e-mails, resets passwords and deletes the account. The identity
// is kept in memory only and never logged. Once disposed, its running steps end
// quietly through its lifetime.
class AuthService : public QObject {
    Q_OBJECT
public:
    AuthService(std::shared_ptr<ApiClient> api, std::unique_ptr<FirebaseRestClient> identity, BrowserSignIn browser);
    ~AuthService() override;

    // The service the app runs with: the container's API client, an identity client on
    // its identity endpoints, and its browser flows.
    static std::shared_ptr<AuthService> create(Ref& ref);

    QCoro::Task<std::optional<UserAccount>> restore();
    QCoro::Task<SignInResult> signInWithPassword(QString email, QString password);
    // Always needs verification: a new identity's e-mail is never verified.
    QCoro::Task<SignInResult> signUp(QString email, QString password);
    QCoro::Task<SignInResult> signInWithGoogle();
    QCoro::Task<SignInResult> signInWithApple();
    QCoro::Task<SignInResult> checkVerified();
    QCoro::Task<> resendVerification();
    QCoro::Task<> cancelVerification();
    // An address without an account succeeds too, so nobody can probe for accounts.
    QCoro::Task<> sendPasswordReset(QString email);
    QCoro::Task<> signOut();
    QCoro::Task<bool> deleteAccount();
    QCoro::Task<UserAccount> fetchAccount();
    // The account as the server holds it after the change.
    QCoro::Task<UserAccount> updateProfile(ProfileUpdate update, std::optional<CancelToken> cancelToken);
    QCoro::Task<UserAccount> saveProfileName(QString name, std::optional<CancelToken> cancelToken);

    bool hasPasswordSignIn() const;
    const std::optional<QString>& appleDisplayName() const { return m_appleDisplayName; }
    void clearIdentity();

    // Unregisters from the API client, closes the session-closed stream and ends the
    // running steps.
    void dispose();

signals:
    // The backend ended the session, for a reason when it closed the account. Delivered
    // at once, inside the API client's expiry, so that a running operation sees it first.
    void sessionClosed(std::optional<AccountClosed> reason);

private:
    QCoro::Task<SignInResult> continueSignIn(FirebaseSession session, quint64 generation, QString fallbackEmail);
    QCoro::Task<SignInResult> exchange(QString email, quint64 generation, QString idToken);
    QCoro::Task<FirebaseSession> refreshIdentity();
    [[noreturn]] void abortOvertaken();
    void clearIdentityIfCurrent(quint64 authGeneration);
    void onSessionExpired();

    std::shared_ptr<ApiClient> m_api;
    std::unique_ptr<FirebaseRestClient> m_identity;
    BrowserSignIn m_browser;
    quint64 m_sessionExpiredId = 0;
    // Raised at every session expiry; guards restore's identity clear.
    quint64 m_generation = 0;
    std::optional<FirebaseSession> m_identitySession;
    QStringList m_signInProviders;
    std::optional<QString> m_appleDisplayName;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

// The auth service. Its built-in value fails: start-up installs AuthService::create.
inline const Provider<std::shared_ptr<AuthService>> authServiceProvider =
    Provider<std::shared_ptr<AuthService>>::mustBeOverridden("authServiceProvider");

} // namespace ravolin
