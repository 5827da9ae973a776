/*
 * Drives each sign-in along one path: an identity session comes from the identity service,
 * continueSignIn looks it up, and exchange trades its ID token for a backend session, stores that
 * and loads the account. Sign-ins and checkVerified read the API client's generation before their
 * first wait, and exchange compares it again around its own waits, so that a sign-in overtaken by
 * another session change ends as cancelled. The identity held in memory links the steps: a sign-in
 * fills it, checkVerified and resendVerification renew it, and sign-out, session expiry and
 * several refusals clear it.
 */
#include "features/auth/data/auth_service.h"

#include "core/async/time_providers.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "core/util/log.h"
#include "features/auth/data/auth_failure.h"
#include "features/auth/data/firebase_rest_exception.h"
#include "features/auth/data/identity_endpoints.h"

namespace ravolin {

namespace {

// The backend's refusals of an ID token after which the identity must sign in anew.
bool forgetsIdentity(const QString& code) {
    // Compared as exact text. A refusal outside this list leaves the identity in memory, so
    // checkVerified can try the exchange again without a new sign-in.
    static const QStringList kCodes{QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("ACCOUNT_CONFLICT"),
                                    QStringLiteral("ACCOUNT_BANNED"), QStringLiteral("ACCOUNT_DELETED")};
    return kCodes.contains(code);
}

// An identity-service call whose failures become AuthFailures.
template <typename T>
QCoro::Task<T> guardFirebase(QCoro::Task<T> call) {
    // The try must enclose the co_await, because a task hands over its exception only when
    // awaited. Other exception types pass through unchanged.
    try {
        co_return co_await std::move(call);
    } catch (const FirebaseRestException& e) {
        throw AuthFailure(mapFirebaseCode(e.code()), e.retryAfter());
    }
}

} // namespace

UserAccount accountFromResponse(const QJsonObject& answer) {
    return decodeOrFail(QStringLiteral("me"), [&] { return UserAccount::fromJson(answer); });
}

AuthService::AuthService(std::shared_ptr<ApiClient> api, std::unique_ptr<FirebaseRestClient> identity, BrowserSignIn browser)
    : m_api(std::move(api)), m_identity(std::move(identity)), m_browser(std::move(browser)) {
    // The callback captures this, so the returned id is kept for dispose to unregister it before
    // the object goes.
    m_sessionExpiredId = m_api->setOnSessionExpired([this] { onSessionExpired(); });
}

AuthService::~AuthService() {
    dispose();
}

const Provider<BrowserSignIn> browserSignInProvider{
    [](Ref&) {
        return BrowserSignIn{
            []() -> QCoro::Task<std::optional<QString>> {
                // The throw ends the flow; the co_return after it is never reached but makes the
                // lambda a coroutine. The error therefore surfaces where the task is awaited,
                // inside the caller's try, and becomes signInFailed.
                throw UnsupportedError(QStringLiteral("browser sign-in is not available"));
                co_return std::nullopt;
            },
            []() -> QCoro::Task<std::optional<AppleSignInAnswer>> {
                throw UnsupportedError(QStringLiteral("browser sign-in is not available"));
                co_return std::nullopt;
            },
        };
    },
    "browserSignInProvider"};

std::shared_ptr<AuthService> AuthService::create(Ref& ref) {
    auto service = std::make_shared<AuthService>(
        ref.read(apiClientProvider),
        std::make_unique<FirebaseRestClient>(ref.read(identityEndpointsProvider), ref.read(timerFactoryProvider),
                                             ref.read(clockProvider)),
        ref.read(browserSignInProvider));
    // A weak pointer keeps this callback from extending the service's life. If the service has
    // already gone, its destructor has done the disposal.
    ref.onDispose([weak = std::weak_ptr<AuthService>(service)] {
        if (const auto disposed = weak.lock()) {
            disposed->dispose();
        }
    });
    return service;
}

// Runs from the container's callback and again from the destructor; the cut lifetime marks the
// first run, so the callback is removed only once.
void AuthService::dispose() {
    if (m_lifetime.isCut()) {
        return;
    }
    m_lifetime.cut();
    m_api->removeOnSessionExpired(m_sessionExpiredId);
}

void AuthService::clearIdentity() {
    m_identitySession.reset();
    m_signInProviders.clear();
    m_appleDisplayName.reset();
}

// Example: restore starts at generation 3 and its refresh expires the session, making it 4. The
// values differ, so nothing is cleared here, and an identity set since that expiry survives.
void AuthService::clearIdentityIfCurrent(quint64 authGeneration) {
    // Otherwise the session expiry that raised the generation has cleared it already.
    if (m_generation == authGeneration) {
        clearIdentity();
    }
}

void AuthService::onSessionExpired() {
    // Raised together with the clear, so a restore still waiting can tell that its own clear is no
    // longer due.
    ++m_generation;
    clearIdentity();
    if (!m_lifetime.isCut()) {
        emit sessionClosed(m_api->pendingCloseReason());
    }
}

QCoro::Task<UserAccount> AuthService::fetchAccount() {
    co_return accountFromResponse(co_await m_api->get(QStringLiteral("/v1/me")));
}

QCoro::Task<UserAccount> AuthService::updateProfile(ProfileUpdate update, std::optional<CancelToken> cancelToken) {
    co_return accountFromResponse(co_await m_api->patch(QStringLiteral("/v1/me"), std::move(cancelToken), update.toJson()));
}

QCoro::Task<UserAccount> AuthService::saveProfileName(QString name, std::optional<CancelToken> cancelToken) {
    // Only displayName is filled in; the rest of the update keeps its defaults.
    ProfileUpdate update;
    update.displayName = std::move(name);
    return updateProfile(std::move(update), std::move(cancelToken));
}

// Refreshes the tokens first and then fetches the account. None means that there is no usable
// session; other failures are thrown, so a caller can tell being offline from being signed out.
QCoro::Task<std::optional<UserAccount>> AuthService::restore() {
    const quint64 authGeneration = m_generation;
    // The error is copied out because C++ allows no co_await inside a catch handler, and the
    // logout below needs one.
    std::optional<ApiError> failure;
    try {
        co_await m_lifetime.guard(m_api->refreshOnce());
        co_return co_await m_lifetime.guard(fetchAccount());
    } catch (const ApiError& e) {
        failure = e;
    }
    if (failure->code() == QStringLiteral("INVALID_REFRESH_TOKEN")) {
        clearIdentityIfCurrent(authGeneration);
        co_return std::nullopt;
    }
    // Covers a 401 from the refresh as well as from the account fetch. The session is logged out
    // before the identity is forgotten.
    if (failure->kind() == ApiErrorKind::http && failure->status() == 401) {
        co_await m_lifetime.guard(m_api->logout());
        clearIdentityIfCurrent(authGeneration);
        co_return std::nullopt;
    }
    // Neither the session nor the identity is cleared here, so a later restore can try again.
    throw AuthFailure::fromApiError(*failure);
}

QCoro::Task<SignInResult> AuthService::signInWithPassword(QString email, QString password) {
    // Read before the first wait: a session change during the identity call must already count as
    // overtaking this sign-in.
    const quint64 generation = m_api->generation();
    const FirebaseSession session =
        co_await m_lifetime.guard(guardFirebase(m_identity->signInWithPassword(email.trimmed(), password)));
    // Kept before the e-mail is known to be verified, since checkVerified and resendVerification
    // need it when the answer is SignInNeedsVerification.
    m_identitySession = session;
    co_return co_await continueSignIn(session, generation, email.trimmed());
}

QCoro::Task<SignInResult> AuthService::signUp(QString email, QString password) {
    const FirebaseSession session = co_await m_lifetime.guard(guardFirebase(m_identity->signUp(email.trimmed(), password)));
    m_identitySession = session;
    // By now the identity exists, so a mail that fails to go out must not fail the sign-up. The
    // result carries false instead, and resendVerification can send another.
    bool linkSent = true;
    try {
        co_await m_identity->sendVerificationEmail(session.idToken);
    } catch (const FirebaseRestException& e) {
        logLine(QStringLiteral("verification email not sent (") + loggableText(e.code()) + QStringLiteral(")"));
        linkSent = false;
    } catch (...) {
        logFailure(QStringLiteral("verification email not sent"), std::current_exception());
        linkSent = false;
    }
    co_return SignInNeedsVerification{session.email.isEmpty() ? email.trimmed() : session.email, linkSent};
}

QCoro::Task<SignInResult> AuthService::signInWithGoogle() {
    const quint64 generation = m_api->generation();
    std::optional<QString> googleIdToken;
    try {
        googleIdToken = co_await m_lifetime.guard(m_browser.google());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("google sign-in failed"), std::current_exception());
        throw AuthFailure(AuthFailureCode::signInFailed);
    }
    // Nothing has been stored yet, so an earlier identity stays as it was.
    if (!googleIdToken) {
        co_return SignInNothing{};
    }
    const FirebaseSession session = co_await m_lifetime.guard(guardFirebase(m_identity->signInWithGoogleIdToken(*googleIdToken)));
    m_identitySession = session;
    co_return co_await continueSignIn(session, generation, QString());
}

QCoro::Task<SignInResult> AuthService::signInWithApple() {
    const quint64 generation = m_api->generation();
    std::optional<AppleSignInAnswer> answer;
    try {
        answer = co_await m_lifetime.guard(m_browser.apple());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("apple sign-in failed"), std::current_exception());
        throw AuthFailure(AuthFailureCode::signInFailed);
    }
    if (!answer) {
        co_return SignInNothing{};
    }
    const FirebaseSession session =
        co_await m_lifetime.guard(guardFirebase(m_identity->signInWithAppleIdToken(answer->idToken, answer->rawNonce)));
    m_identitySession = session;
    // Set before the lookup, so appleDisplayName() can offer it even when the result is not yet an
    // account.
    m_appleDisplayName = answer->displayName;
    co_return co_await continueSignIn(session, generation, QString());
}

// Shared by the password, Google and Apple sign-ins and by checkVerified. The lookup also supplies
// the providers behind hasPasswordSignIn. The session's own e-mail wins over the typed one.
QCoro::Task<SignInResult> AuthService::continueSignIn(FirebaseSession session, quint64 generation, QString fallbackEmail) {
    const FirebaseLookup lookup = co_await m_lifetime.guard(guardFirebase(m_identity->lookup(session.idToken)));
    m_signInProviders = lookup.providerIds;
    const QString email = !session.email.isEmpty() ? session.email : fallbackEmail.trimmed();
    // Either source is enough: a lookup that says verified outweighs a session that still says
    // unverified, as after the user has opened the link.
    if (lookup.emailVerified || session.emailVerified) {
        co_return co_await exchange(email, generation, session.idToken);
    }
    co_return SignInNeedsVerification{email, false};
}

// Checks the generation before posting, before storing and after storing, because each wait in
// between lets another sign-in or sign-out run. Errors are copied out of the handlers so that the
// decisions follow outside them.
QCoro::Task<SignInResult> AuthService::exchange(QString email, quint64 generation, QString idToken) {
    if (m_api->generation() != generation) {
        abortOvertaken();
    }
    std::optional<ApiError> refused;
    std::optional<Session> session;
    try {
        const QJsonObject answer = co_await m_lifetime.guard(
            m_api->post(QStringLiteral("/v1/auth/firebase"), QJsonObject{{QStringLiteral("idToken"), idToken}}));
        session = decodeOrFail(QStringLiteral("login"), [&] { return Session::fromJson(answer); });
    } catch (const ApiError& e) {
        refused = e;
    }
    if (refused) {
        const QString code = refused->code().value_or(QString());
        // The backend has the last word on verification. The identity stays, so checkVerified can
        // repeat the exchange.
        if (code == QStringLiteral("EMAIL_NOT_VERIFIED")) {
            co_return SignInNeedsVerification{email, false};
        }
        if (forgetsIdentity(code)) {
            clearIdentity();
        }
        throw AuthFailure::fromApiError(*refused);
    }
    // Without this check, an answer arriving late would overwrite the session that replaced this
    // one.
    if (m_api->generation() != generation) {
        abortOvertaken();
    }
    std::optional<ApiError> notStored;
    try {
        co_await m_lifetime.guard(m_api->storeSession(*session));
    } catch (const ApiError& e) {
        notStored = e;
    }
    // A session that could not be stored counts as no sign-in, so the identity goes too. An
    // unavailable secure store gets its own code, which lets the user be told the cause.
    if (notStored) {
        clearIdentity();
        throw AuthFailure(notStored->isSecureStoreUnavailable() ? AuthFailureCode::keychainUnavailable
                                                                : AuthFailureCode::signInFailed);
    }
    // The change came while storing, so the tokens may already be written. The access token tells
    // the API client which session to drop; a failure there is logged and the sign-in still ends
    // as cancelled.
    if (m_api->generation() != generation) {
        try {
            co_await m_lifetime.guard(m_api->dropOvertakenSession(session->accessToken()));
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            logFailure(QStringLiteral("login: overtaken session not cleared"), std::current_exception());
        }
        abortOvertaken();
    }
    std::optional<ApiError> fetchFailure;
    try {
        co_return SignInAccount{co_await m_lifetime.guard(fetchAccount())};
    } catch (const ApiError& e) {
        fetchFailure = e;
    }
    // A session without its account must not stay half signed in.
    if (fetchFailure->kind() != ApiErrorKind::cancelled) {
        co_await m_api->logout();
    }
    throw AuthFailure::fromApiError(*fetchFailure);
}

// Never returns normally. It reports cancelled rather than signInFailed, since another session
// change, not a refusal, ended the sign-in.
void AuthService::abortOvertaken() {
    if (m_identitySession) {
        clearIdentity();
    }
    throw AuthFailure(AuthFailureCode::cancelled);
}

// The ID token is refreshed first, and the fresh one goes through lookup and exchange like a new
// sign-in. With no identity held there is nothing to check.
QCoro::Task<SignInResult> AuthService::checkVerified() {
    const quint64 generation = m_api->generation();
    if (!m_identitySession) {
        co_return SignInNothing{};
    }
    const FirebaseSession refreshed = co_await refreshIdentity();
    co_return co_await continueSignIn(refreshed, generation, QString());
}

// Needs a held identity: both callers test for one first. It copies that identity because the
// member may be cleared or replaced during the wait.
QCoro::Task<FirebaseSession> AuthService::refreshIdentity() {
    const FirebaseSession held = *m_identitySession;
    const FirebaseTokens tokens = co_await m_lifetime.guard(guardFirebase(m_identity->refreshIdToken(held.refreshToken)));
    // The refresh answer supplies only tokens, so the e-mail and its verified mark carry over from
    // the held session.
    const FirebaseSession refreshed{tokens.idToken, tokens.refreshToken, held.email, held.emailVerified};
    // A sign-out meanwhile has forgotten the identity; it must not come back.
    if (m_identitySession && m_identitySession->refreshToken == held.refreshToken) {
        m_identitySession = refreshed;
    }
    co_return refreshed;
}

QCoro::Task<> AuthService::resendVerification() {
    if (!m_identitySession) {
        throw AuthFailure(AuthFailureCode::signInFailed);
    }
    const FirebaseSession refreshed = co_await refreshIdentity();
    co_await guardFirebase(m_identity->sendVerificationEmail(refreshed.idToken));
}

// Stored tokens go first, then the identity. A storage failure is only logged, so the user can
// still leave the verification step.
QCoro::Task<> AuthService::cancelVerification() {
    try {
        co_await m_lifetime.guard(m_api->clearSession());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("cancel verification: storage not cleared"), std::current_exception());
    }
    clearIdentity();
}

QCoro::Task<> AuthService::sendPasswordReset(QString email) {
    // Catches here instead of through guardFirebase, because the raw code is needed to let
    // EMAIL_NOT_FOUND pass as success.
    try {
        co_await m_identity->sendPasswordResetEmail(email.trimmed());
    } catch (const FirebaseRestException& e) {
        if (e.code() != QStringLiteral("EMAIL_NOT_FOUND")) {
            throw AuthFailure(mapFirebaseCode(e.code()), e.retryAfter());
        }
    }
}

QCoro::Task<> AuthService::signOut() {
    // If the logout throws, the identity is kept.
    co_await m_lifetime.guard(m_api->logout());
    clearIdentity();
}

QCoro::Task<bool> AuthService::deleteAccount() {
    // A failed deletion leaves here, before any local state is touched. Once the server has
    // deleted the account, a storage failure no longer changes the result.
    co_await m_lifetime.guard(m_api->deleteResource(QStringLiteral("/v1/me")));
    try {
        co_await m_lifetime.guard(m_api->clearSession());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("delete account: storage not cleared"), std::current_exception());
    }
    clearIdentity();
    co_return true;
}

// Reflects the latest lookup: false until a sign-in has reached continueSignIn, and false again
// after clearIdentity.
bool AuthService::hasPasswordSignIn() const {
    return m_signInProviders.contains(QStringLiteral("password"));
}

} // namespace ravolin
