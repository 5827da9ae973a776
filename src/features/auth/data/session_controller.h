#pragma once

#include "core/async/cancel_token.h"
#include "core/async/lifetime.h"
#include "core/net/account_closed.h"
#include "core/state/notifier.h"
#include "features/auth/data/profile_update.h"
#include "features/auth/data/session_state.h"
#include "features/auth/data/sign_in_result.h"

#include <QCoroTask>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class AuthService;
class ProviderContainer;

// Owns the session state that decides what the app shows. It does no network or
// identity work itself: it drives the auth service, keeps the cached account in step
// with the state, and drops every result that a sign-out, a cancelled verification, a
// deletion or a server-side close has overtaken (the generation).
class SessionController : public Notifier<SessionState> {
public:
    SessionController() = default;
    ~SessionController() override;

    SessionState build() override;

    // Never fails: every outcome becomes a state.
    QCoro::Task<> restore();
    QCoro::Task<> signInWithPassword(QString email, QString password);
    QCoro::Task<> signUp(QString email, QString password);
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signInWithApple();
    // True only when a verified result was applied.
    QCoro::Task<bool> checkVerified();
    QCoro::Task<> cancelVerification();
    // Always ends signed out while the controller lives; a failure is passed on after that.
    QCoro::Task<> signOut();
    QCoro::Task<bool> deleteAccount();
    // The returned account becomes the signed-in one, unless a sign-out or a deletion
    // came first; a failure is passed on and changes nothing.
    QCoro::Task<> saveProfileName(QString name, std::optional<CancelToken> cancelToken);
    QCoro::Task<> updateProfile(ProfileUpdate update, std::optional<CancelToken> cancelToken);
    QCoro::Task<> sendPasswordReset(QString email);
    QCoro::Task<> resendVerification();

    std::shared_ptr<AuthService> authService() const;

private:
    template <typename T>
    QCoro::Task<T> runBusy(std::function<QCoro::Task<T>(int generation)> action);
    QCoro::Task<> runSignIn(std::function<QCoro::Task<SignInResult>()> action);
    QCoro::Task<> restoreWith(int generation);
    QCoro::Task<> signInWith(int generation, std::function<QCoro::Task<SignInResult>()> action);
    QCoro::Task<bool> checkVerifiedWith(int generation);
    QCoro::Task<> runSignOutHooks();
    QCoro::Task<> signInWithUpdated(int generation, QCoro::Task<UserAccount> update);
    bool applySignInResult(int generation, const SignInResult& result);
    bool setIfCurrent(int generation, SessionState next);
    std::optional<AccountClosed> takeCloseReason();
    void onSessionClosed(std::optional<AccountClosed> reason);
    // Publishes next and keeps the cached account in step with it.
    void publish(SessionState next);

    ProviderContainer* m_container = nullptr;
    QMetaObject::Connection m_sessionClosed;
    int m_busy = 0;
    int m_generation = 0;
    std::optional<AccountClosed> m_pendingCloseReason;
    // Cut when the controller goes and when it is built anew: a new build is a new
    // controller, and results still on their way to the old one drop. Its coroutines
    // await through it. Last: cut before the other members go.
    std::optional<Lifetime> m_build;
};

inline const NotifierProvider<SessionController> sessionControllerProvider{"sessionControllerProvider"};

// Whether the session controller exists already and is signed in; never creates it.
bool isSignedIn(ProviderContainer& container);

} // namespace ravolin
