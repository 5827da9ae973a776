/*
 * Drives the session: calls go to the auth service, and their outcomes become states set through
 * publish(), which also updates the cached account. Restore, sign-in and verification checks run
 * inside runBusy(), which hands them the generation current at their start; setIfCurrent() drops
 * their result if that number has changed since. Awaits followed by work on members go through the
 * m_build guard, which throws LifetimeEnded once the controller is gone or rebuilt. build() must
 * run before the other methods, as it sets m_container and m_build.
 */
#include "features/auth/data/session_controller.h"

#include "core/async/detach.h"
#include "core/state/provider_container.h"
#include "core/util/log.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/cached_account_store.h"
#include "features/auth/data/pending_wipe.h"
#include "features/auth/data/sign_out_hooks.h"

namespace ravolin {

namespace {

// NeedsProfileName does not carry the account; saveProfileName() gets it from the service again.
SessionState stateForAccount(const UserAccount& account) {
    if (account.needsProfileName()) {
        return NeedsProfileName{};
    }
    return SignedIn{account};
}

// Completes when running ends, whether it succeeded or failed.
template <typename T>
QCoro::Task<> settled(SharedFuture<T> running) {
    try {
        co_await running;
    } catch (...) {
        // The caller reads the outcome from running itself.
    }
}

} // namespace

SessionController::~SessionController() {
    QObject::disconnect(m_sessionClosed);
}

SessionState SessionController::build() {
    // A new build is a new controller: results still on their way to the old one drop.
    m_build.emplace();
    // A step cut off by the new m_build leaves runBusy() before its decrement, so the count has to
    // restart here.
    m_busy = 0;
    m_pendingCloseReason.reset();
    m_container = &ref().container();
    const std::shared_ptr<AuthService> service = ref().read(authServiceProvider);
    QObject::disconnect(m_sessionClosed);
    // Disconnected when the controller is disposed or goes, so this stays valid.
    m_sessionClosed = QObject::connect(service.get(), &AuthService::sessionClosed,
                                       [this](std::optional<AccountClosed> reason) { onSessionClosed(reason); });
    // The connection is captured by value, so the callback does not depend on this controller
    // still existing.
    ref().onDispose([connection = m_sessionClosed] { QObject::disconnect(connection); });
    // Restoring is not started here; the state stays at loading until restore() or another step
    // publishes one.
    return SessionLoading{};
}

std::shared_ptr<AuthService> SessionController::authService() const {
    return m_container->read(authServiceProvider);
}

// Counts the action as running, so that onSessionClosed() leaves the state to it. The count allows
// overlapping actions: with two running, the first to end lowers it from 2 to 1 and closes are
// still held back.
template <typename T>
QCoro::Task<T> SessionController::runBusy(std::function<QCoro::Task<T>(int generation)> action) {
    ++m_busy;
    const SharedFuture<T> running = share(action(m_generation));
    // settled() swallows the action's failure, so the decrement is reached on success and failure
    // alike; result() then hands the outcome to the caller.
    co_await m_build->guard(settled(running));
    --m_busy;
    co_return running.result();
}

// Publishes next only if nothing has overtaken the step. Example: a sign-in starts at generation
// 3, signOut() raises it to 4, and the late result carrying 3 is dropped with false.
bool SessionController::setIfCurrent(int generation, SessionState next) {
    if (generation != m_generation) {
        return false;
    }
    // A new session state makes a stored close reason obsolete; without the reset a later
    // SignedOut could show it.
    if (!std::holds_alternative<SignedOut>(next)) {
        m_pendingCloseReason.reset();
    }
    publish(std::move(next));
    return true;
}

std::optional<AccountClosed> SessionController::takeCloseReason() {
    return std::exchange(m_pendingCloseReason, std::nullopt);
}

// Only a changed state touches the cache: publishing SignedIn with an equal account twice writes
// once. States other than SignedIn and SignedOut leave the cached account in place, so it survives
// loading and a failed restore for the next offline start.
void SessionController::publish(SessionState next) {
    const bool changed = !(state() == next);
    const std::shared_ptr<CachedAccountStore> cache =
        changed ? m_container->read(cachedAccountStoreProvider) : std::shared_ptr<CachedAccountStore>();
    // Must come before setState(), which moves next away while signedIn still points into it. The
    // cache work is detached, so the state does not wait for the disk.
    if (changed) {
        if (const auto* signedIn = std::get_if<SignedIn>(&next)) {
            detach(cache->write(signedIn->account), QStringLiteral("cached user not stored"));
        } else if (std::holds_alternative<SignedOut>(next)) {
            detach(cache->remove(), QStringLiteral("cached user not removed"));
        }
    }
    setState(std::move(next));
}

QCoro::Task<> SessionController::restore() {
    co_await runBusy<void>([this](int generation) { return restoreWith(generation); });
}

QCoro::Task<> SessionController::restoreWith(int generation) {
    publish(SessionLoading{});
    const std::shared_ptr<AuthService> service = authService();
    std::optional<UserAccount> account;
    // Outcomes are carried out of the try block because a handler cannot contain co_await, which
    // the offline path needs.
    std::optional<AuthFailure> failure;
    std::exception_ptr unexpected;
    try {
        account = co_await m_build->guard(service->restore());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (const AuthFailure& e) {
        failure = e;
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (unexpected) {
        logFailure(QStringLiteral("restore failed"), unexpected);
        setIfCurrent(generation, RestoreFailed{AuthFailure(AuthFailureCode::signInFailed)});
        co_return;
    }
    // Only a network failure may use the cached account; any other AuthFailure is shown as
    // RestoreFailed.
    if (failure && failure->code() == AuthFailureCode::network) {
        // Offline start: the cached account carries the user in when it has a name.
        const std::optional<UserAccount> cached = co_await m_build->guard(m_container->read(cachedAccountStoreProvider)->read());
        if (cached && !cached->needsProfileName()) {
            setIfCurrent(generation, SignedIn{*cached});
        } else {
            setIfCurrent(generation, RestoreFailed{*failure});
        }
        co_return;
    }
    if (failure) {
        setIfCurrent(generation, RestoreFailed{*failure});
    } else if (!account) {
        // A close reported during the restore left its reason in onSessionClosed(); it is shown
        // here, once.
        setIfCurrent(generation, SignedOut{takeCloseReason()});
    } else {
        setIfCurrent(generation, stateForAccount(*account));
    }
}

QCoro::Task<> SessionController::runSignIn(std::function<QCoro::Task<SignInResult>()> action) {
    co_await runBusy<void>([this, action = std::move(action)](int generation) { return signInWith(generation, action); });
}

// The action is taken by value, so the coroutine's frame keeps it and its captured credentials
// alive across the awaits.
QCoro::Task<> SessionController::signInWith(int generation, std::function<QCoro::Task<SignInResult>()> action) {
    const SignInResult result = co_await m_build->guard(action());
    // The request went out at once; only the new state waits for the wipes before it.
    co_await m_build->guard(m_container->read(pendingWipeProvider)->future());
    applySignInResult(generation, result);
}

bool SessionController::applySignInResult(int generation, const SignInResult& result) {
    if (const auto* needs = std::get_if<SignInNeedsVerification>(&result)) {
        return setIfCurrent(generation, NeedsEmailVerification{needs->email, needs->linkSent});
    }
    if (const auto* signedIn = std::get_if<SignInAccount>(&result)) {
        return setIfCurrent(generation, stateForAccount(signedIn->account));
    }
    // SignInNothing remains: a cancelled browser flow ends signed out, without a reason.
    return setIfCurrent(generation, SignedOut{});
}

QCoro::Task<> SessionController::signInWithPassword(QString email, QString password) {
    const std::shared_ptr<AuthService> service = authService();
    co_await runSignIn([service, email, password] { return service->signInWithPassword(email, password); });
}

QCoro::Task<> SessionController::signUp(QString email, QString password) {
    const std::shared_ptr<AuthService> service = authService();
    co_await runSignIn([service, email, password] { return service->signUp(email, password); });
}

QCoro::Task<> SessionController::signInWithGoogle() {
    const std::shared_ptr<AuthService> service = authService();
    co_await runSignIn([service] { return service->signInWithGoogle(); });
}

QCoro::Task<> SessionController::signInWithApple() {
    const std::shared_ptr<AuthService> service = authService();
    co_await runSignIn([service] { return service->signInWithApple(); });
}

QCoro::Task<bool> SessionController::checkVerified() {
    co_return co_await runBusy<bool>([this](int generation) { return checkVerifiedWith(generation); });
}

QCoro::Task<bool> SessionController::checkVerifiedWith(int generation) {
    const SignInResult result = co_await m_build->guard(authService()->checkVerified());
    co_await m_build->guard(m_container->read(pendingWipeProvider)->future());
    const bool applied = applySignInResult(generation, result);
    // An overtaken result gives false even if the e-mail was verified, because no state was set
    // from it.
    co_return applied && !std::holds_alternative<SignInNeedsVerification>(result);
}

QCoro::Task<> SessionController::cancelVerification() {
    // Makes results already on their way stale before the first await.
    ++m_generation;
    co_await m_build->guard(authService()->cancelVerification());
    // Raised again for steps that began during the await and took the number set above.
    ++m_generation;
    publish(SignedOut{});
}

// Runs the hooks one after another on a copy of the list. A failing hook is logged and neither
// stops the next one nor the sign-out.
QCoro::Task<> SessionController::runSignOutHooks() {
    for (const SignOutHooks::Hook& hook : m_container->read(signOutHooksProvider)->snapshot()) {
        try {
            co_await hook();
        } catch (...) {
            logFailure(QStringLiteral("sign-out hook failed"), std::current_exception());
        }
    }
}

QCoro::Task<> SessionController::signOut() {
    // Raised before any await, so a sign-in or profile change still running cannot bring the
    // session back.
    ++m_generation;
    const std::shared_ptr<AuthService> service = authService();
    std::exception_ptr failure;
    try {
        // The hooks need the old session, so they must finish before the service signs out.
        co_await m_build->guard(runSignOutHooks());
        co_await m_build->guard(service->signOut());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after a failure too: the user ends signed out first, and the caller gets the error
    // afterwards.
    publish(SignedOut{});
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<bool> SessionController::deleteAccount() {
    const bool deleted = co_await m_build->guard(authService()->deleteAccount());
    // The generation is raised only on success; after a declined deletion, running steps may still
    // apply their results.
    if (deleted) {
        ++m_generation;
        publish(SignedOut{});
    }
    co_return deleted;
}

QCoro::Task<> SessionController::saveProfileName(QString name, std::optional<CancelToken> cancelToken) {
    // Read before the request starts, so a sign-out during it makes the returned account stale.
    const int generation = m_generation;
    co_await signInWithUpdated(generation, authService()->saveProfileName(std::move(name), std::move(cancelToken)));
}

QCoro::Task<> SessionController::updateProfile(ProfileUpdate update, std::optional<CancelToken> cancelToken) {
    const int generation = m_generation;
    co_await signInWithUpdated(generation, authService()->updateProfile(std::move(update), std::move(cancelToken)));
}

QCoro::Task<> SessionController::signInWithUpdated(int generation, QCoro::Task<UserAccount> update) {
    const UserAccount account = co_await m_build->guard(std::move(update));
    setIfCurrent(generation, SignedIn{account});
}

// No member is used after the await, so the guard is not needed; failures go to the caller.
QCoro::Task<> SessionController::sendPasswordReset(QString email) {
    co_await authService()->sendPasswordReset(std::move(email));
}

QCoro::Task<> SessionController::resendVerification() {
    co_await authService()->resendVerification();
}

// Handles a session closed by the service. The reason is stored first, so that it is kept even
// when the state is not changed here.
void SessionController::onSessionClosed(std::optional<AccountClosed> reason) {
    if (reason) {
        m_pendingCloseReason = reason;
    }
    const SessionState& current = state();
    // A running step or restore publishes its own outcome, and a signed-out state has no session
    // to end.
    if (m_busy >= 1 || std::holds_alternative<SessionLoading>(current) || std::holds_alternative<SignedOut>(current)) {
        return;
    }
    // Profile updates do not count as busy, so this is what drops their late results.
    ++m_generation;
    publish(SignedOut{takeCloseReason()});
}

bool isSignedIn(ProviderContainer& container) {
    // exists() must be tested first, as read() would create the controller.
    return container.exists(sessionControllerProvider) && std::holds_alternative<SignedIn>(container.read(sessionControllerProvider));
}

} // namespace ravolin
