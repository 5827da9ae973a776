/*
 * Takes the session controller through restore, sign-in, sign-up, sign-out and deletion against a
 * test backend, and checks both the state it ends in and the states it passes through. Each
 * AuthStack joins a controller, a fake secure store, a key-value store and a backend whose faults
 * are set before the call they should hit. Calls that must overlap are started with share and held
 * by a delayed answer or a held write; the test then waits for a visible sign of progress before
 * it lets the second call in.
 */
#include "auth_stack.h"

#include "core/async/cancelled.h"
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "features/auth/data/cached_account_store.h"
#include "features/auth/data/sign_out_hooks.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::AuthStack;
using testbackend::Fault;

const QString kPassword = QStringLiteral("correct horse");

// The other fields keep their defaults, so an account read back from the cache can be compared as
// a whole with one made here.
UserAccount namedAccount(qint64 id, const QString& name) {
    UserAccount account;
    account.id = id;
    account.displayName = name;
    return account;
}

// A session stored by an earlier run of the app.
void storeSessionOf(AuthStack& stack, qint64 userId) {
    // The backend issues the token itself, so it will accept it at the refresh. It goes straight
    // into the fake store's values, without a sign-in by the controller.
    stack.secure->values.insert(QStringLiteral("refresh_token"), stack.backend.issueSession(userId).refreshToken);
}

// A run that throws no AuthFailure is recorded as a test failure. The code returned then only
// fills the gap, and no test here expects it.
AuthFailureCode outcomeOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const AuthFailure& failure) {
        return failure.code();
    }
    ADD_FAILURE() << "no AuthFailure";
    return AuthFailureCode::signInFailed;
}

TEST(SessionRestore, AFirstStartWithoutAStoredTokenEndsSignedOutWithoutAReason) {
    AuthStack stack;
    runTask(stack.controller().restore());
    // The whole history is compared, so an extra state on the way would fail as well as a wrong
    // last one.
    EXPECT_EQ(stack.states, (QList<SessionState>{SessionLoading{}, SignedOut{}}));
}

TEST(SessionRestore, AStoredSessionSignsInWithTheAccountItBelongsTo) {
    AuthStack stack;
    const auto named = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    storeSessionOf(stack, named.id);
    runTask(stack.controller().restore());
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
    EXPECT_EQ(std::get<SignedIn>(stack.state()).account.id, named.id);

    const auto unnamed = stack.addUser(QStringLiteral("bo@example.com"));
    // This replaces the first user's token under the same key, so the restart restores the second
    // user, who has no name yet.
    storeSessionOf(stack, unnamed.id);
    stack.restart();
    runTask(stack.controller().restore());
    EXPECT_EQ(stack.state(), SessionState(NeedsProfileName{}));
}

TEST(SessionRestore, OfflineTheCachedAccountCarriesTheUserInOnlyWhenItHasAName) {
    struct Case {
        const char* name;
        std::optional<UserAccount> cached;
        SessionState expected;
    };
    // A cached name of two blanks counts as no name, so that case ends like an empty cache: in a
    // network failure, not in a nameless SignedIn.
    const std::vector<Case> cases{
        {"named cache", namedAccount(5, QStringLiteral("Ann")), SignedIn{namedAccount(5, QStringLiteral("Ann"))}},
        {"no cache", std::nullopt, RestoreFailed{AuthFailure(AuthFailureCode::network)}},
        {"cache without a name", namedAccount(5, QStringLiteral("  ")), RestoreFailed{AuthFailure(AuthFailureCode::network)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthStack stack;
        if (c.cached) {
            // The cache is filled through a store object of the test's own, over the same storage
            // and before the controller first runs.
            runTask(KeyValueCachedAccountStore(stack.store).write(*c.cached));
        }
        // The backend never issued this token, which does not matter: the connection is dropped
        // before any answer can judge it.
        stack.secure->values.insert(QStringLiteral("refresh_token"), QStringLiteral("rt_from_an_earlier_run"));
        // The refresh and its one immediate repeat both lose their connection.
        stack.backend.failNext(Fault::dropping(QStringLiteral("/v1/auth/refresh"), 2));
        runTask(stack.controller().restore());
        EXPECT_EQ(stack.states, (QList<SessionState>{SessionLoading{}, c.expected}));
    }
}

TEST(SessionRestore, AnAccountThatAnswers401TwiceIsLoggedOut) {
    AuthStack stack;
    storeSessionOf(stack, stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann")).id);
    // The fault covers two requests: the first fetch of the account and its repeat. Both get 401,
    // and the counts below show that no third fetch follows and that one logout is sent.
    stack.backend.failNext(Fault::failing(QStringLiteral("/v1/me"), 401, QStringLiteral("UNAUTHORIZED"), 2));
    runTask(stack.controller().restore());
    EXPECT_EQ(stack.states, (QList<SessionState>{SessionLoading{}, SignedOut{}}));
    EXPECT_EQ(stack.backend.received(QStringLiteral("/v1/me")).size(), 2);
    EXPECT_EQ(stack.backend.received(QStringLiteral("/v1/auth/logout")).size(), 1);
    EXPECT_FALSE(stack.secure->values.contains(QStringLiteral("refresh_token")));
}

TEST(SessionRestore, AnAccountClosedDuringRestoreEndsItSignedOutWithTheReason) {
    AuthStack stack;
    storeSessionOf(stack, stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann")).id);
    // Unlike a 401, this refusal is final at once, and its code supplies the reason carried by
    // SignedOut.
    stack.backend.failNext(Fault::failing(QStringLiteral("/v1/me"), 403, QStringLiteral("ACCOUNT_BANNED")));
    runTask(stack.controller().restore());
    // The close arrived while restore ran; restore applied it, once, when it ended.
    EXPECT_EQ(stack.states, (QList<SessionState>{SessionLoading{}, SignedOut{AccountClosed::banned}}));
}

TEST(SessionRestore, AnAccountClosedWhileSignedInEndsTheSessionAtOnce) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
    stack.backend.accounts().setStatus(user.id, testbackend::UserStatus::deleted);
    // The account is fetched through the service and not by the controller, yet the controller
    // learns of the closing. The caller still gets its error, and the state has already changed
    // when the call returns.
    EXPECT_THROW(runTask(stack.authService().fetchAccount()), ApiError);
    EXPECT_EQ(stack.state(), SessionState(SignedOut{AccountClosed::deleted}));
}

TEST(SessionSignIn, AnUnverifiedAddressWaitsForVerificationWithoutAskingTheBackend) {
    struct Case {
        QString displayName;
        bool verifyByMail;
    };
    // The first case has no name and verifies by the mailed link. The second brings a name and is
    // verified directly on the emulator, so it needs no profile step.
    for (const Case& c : {Case{QString(), true}, Case{QStringLiteral("Bo"), false}}) {
        SCOPED_TRACE(c.displayName.toStdString());
        AuthStack stack;
        const QString email = QStringLiteral("bo@example.com");
        stack.backend.identity().createIdentity({email, kPassword, false, c.displayName});

        // The blanks around the address are dropped: the state below holds the address without
        // them.
        runTask(stack.controller().signInWithPassword(QStringLiteral(" bo@example.com "), kPassword));
        EXPECT_EQ(stack.state(), SessionState(NeedsEmailVerification{email, false}));
        // While the address is unverified the check answers false, and no exchange reaches the
        // backend, which would only refuse it.
        EXPECT_FALSE(runTask(stack.controller().checkVerified()));
        EXPECT_TRUE(stack.backend.received(QStringLiteral("/v1/auth/firebase")).isEmpty());

        if (c.verifyByMail) {
            runTask(stack.controller().resendVerification());
            ASSERT_EQ(stack.backend.identity().mails().size(), 1);
            EXPECT_EQ(stack.backend.identity().mails().first().email, email);
            ASSERT_TRUE(stack.backend.identity().followLink(stack.backend.identity().mails().first().oobCode));
        } else {
            stack.backend.identity().setEmailVerified(email, true);
        }
        EXPECT_TRUE(runTask(stack.controller().checkVerified()));
        // The name held by the identity passes on to the new account, so "Bo" is signed in
        // straight away. The empty name stops at NeedsProfileName until one is saved, and "  Bo
        // Bold " is saved as "Bo Bold".
        if (c.displayName.isEmpty()) {
            EXPECT_EQ(stack.state(), SessionState(NeedsProfileName{}));
            runTask(stack.controller().saveProfileName(QStringLiteral("  Bo Bold "), std::nullopt));
        }
        ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
        EXPECT_EQ(std::get<SignedIn>(stack.state()).account.displayName, c.displayName.isEmpty() ? QStringLiteral("Bo Bold") : c.displayName);
        // One exchange serves the whole way: neither the early check nor saving the name causes
        // another.
        EXPECT_EQ(stack.backend.received(QStringLiteral("/v1/auth/firebase")).size(), 1);
    }
}

TEST(SessionSignIn, SignUpSendsTheVerificationMailAndAFailedMailIsNoFailure) {
    AuthStack stack;
    runTask(stack.controller().signUp(QStringLiteral(" new@example.com"), kPassword));
    // The flag in the state tells whether the mail went out: true here, and false for the second
    // sign-up, whose mail is refused.
    EXPECT_EQ(stack.state(), SessionState(NeedsEmailVerification{QStringLiteral("new@example.com"), true}));
    ASSERT_EQ(stack.backend.identity().mails().size(), 1);
    EXPECT_EQ(stack.backend.identity().mails().first().requestType, QStringLiteral("VERIFY_EMAIL"));

    test::LogCapture log;
    // Only the sending of the mail fails; the identity itself is created before it. From the
    // message "QUOTA_EXCEEDED : Exceeded quota for email" the log keeps just the part before the
    // colon.
    stack.backend.failNext(Fault::answering(
        QStringLiteral("/identity/v1/accounts:sendOobCode"), 400,
        QJsonDocument(QJsonObject{{"error", QJsonObject{{"code", 400}, {"message", "QUOTA_EXCEEDED : Exceeded quota for email"}}}})));
    runTask(stack.controller().signUp(QStringLiteral("other@example.com"), kPassword));
    EXPECT_EQ(stack.state(), SessionState(NeedsEmailVerification{QStringLiteral("other@example.com"), false}));
    EXPECT_TRUE(log.contains(QStringLiteral("verification email not sent (QUOTA_EXCEEDED)")));
    EXPECT_TRUE(stack.backend.received(QStringLiteral("/v1/auth/firebase")).isEmpty());

    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signUp(QStringLiteral("new@example.com"), kPassword)); }),
              AuthFailureCode::emailInUse);
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signUp(QStringLiteral("third@example.com"), QStringLiteral("abc"))); }),
              AuthFailureCode::weakPassword);
    // The two refused sign-ups leave the state of the last successful one in place, so the user
    // can go on verifying that address.
    EXPECT_EQ(stack.state(), SessionState(NeedsEmailVerification{QStringLiteral("other@example.com"), false}));
}

TEST(SessionSignIn, ASignOutDuringASignInDropsItsResultAndStoresNothing) {
    // The sign-out is tried at two points of a sign-in: before the exchange has answered, and
    // after it, while the refresh token is still being written.
    for (const bool whileStoring : {false, true}) {
        SCOPED_TRACE(whileStoring ? "while the tokens are stored" : "while the exchange is on the wire");
        AuthStack stack;
        const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
        if (whileStoring) {
            stack.secure->holdWrites();
        } else {
            stack.backend.failNext(Fault::delayed(QStringLiteral("/v1/auth/firebase"), std::chrono::seconds(5)));
        }
        const SharedFuture<void> signIn = share(stack.controller().signInWithPassword(user.email, user.password));
        // The sign-out must meet a sign-in that is truly under way, so the test waits until the
        // backend has the exchange request.
        ASSERT_TRUE(test::waitUntil([&] { return !stack.backend.received(QStringLiteral("/v1/auth/firebase")).isEmpty(); }));
        if (whileStoring) {
            // The client has its access token before the held write ends, so seeing one shows that
            // the exchange is over and the sign-in has moved on to storing.
            ASSERT_TRUE(test::waitUntil([&] { return stack.container().read(apiClientProvider)->accessToken().has_value(); }));
        }

        // The sign-out runs to its end while the sign-in still hangs. Only then are the answer and
        // the write let go, so whatever the sign-in does next comes too late.
        runTask(stack.controller().signOut());
        stack.time->advance(std::chrono::seconds(5));
        stack.secure->releaseWrites();
        ASSERT_TRUE(test::waitUntil([&] { return signIn.isCompleted(); }));

        // The caller is told that the sign-in was cancelled, and neither taken for signed in nor
        // shown some other failure.
        EXPECT_EQ(outcomeOf([&] { signIn.result(); }), AuthFailureCode::cancelled);
        EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
        for (const SessionState& state : stack.states) {
            EXPECT_FALSE(std::holds_alternative<SignedIn>(state));
        }
        // A write that was already under way must not leave its token behind, or the next start
        // would restore a session the user has ended.
        EXPECT_FALSE(stack.secure->values.contains(QStringLiteral("refresh_token")));
        EXPECT_FALSE(stack.container().read(apiClientProvider)->accessToken());
        EXPECT_FALSE(stack.store->contains(QStringLiteral("auth.me")));
    }
}

TEST(SessionSignOut, RunsTheHooksInOrderBeforeLoggingOutAndSurvivesAFailingOne) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));

    QStringList ran;
    auto& hooks = *stack.container().read(signOutHooksProvider);
    // These hooks hold references to locals of the test, which is fine because signOut is run to
    // its end before the test returns.
    hooks.add([&]() -> QCoro::Task<> {
        // Still signed in: the hook can talk to the backend with the session.
        ran.append(stack.secure->values.contains(QStringLiteral("refresh_token")) ? "first, signed in" : "first, signed out");
        co_return;
    });
    hooks.add([&]() -> QCoro::Task<> {
        ran.append(QStringLiteral("second"));
        throw StateError(QStringLiteral("the device token is unknown"));
        // Never reached, but it makes the lambda a coroutine. Without it the body would hold no
        // coroutine keyword, and the error would be thrown by the call itself instead of by the
        // awaited task.
        co_return;
    });
    // add returns a handle for remove. This hook stands between the second and the third, so
    // taking it out also shows that the others keep their order.
    const auto removed = hooks.add([&]() -> QCoro::Task<> {
        ran.append(QStringLiteral("removed"));
        co_return;
    });
    hooks.add([&]() -> QCoro::Task<> {
        ran.append(QStringLiteral("third"));
        co_return;
    });
    hooks.remove(removed);

    // The entry has to exist before the sign-out, or its absence afterwards would prove nothing.
    EXPECT_TRUE(stack.store->contains(QStringLiteral("auth.me")));
    test::LogCapture log;
    runTask(stack.controller().signOut());
    EXPECT_FALSE(stack.store->contains(QStringLiteral("auth.me")));
    // The third hook ran although the second one threw.
    EXPECT_EQ(ran, (QStringList{"first, signed in", "second", "third"}));
    // The log names the type of the error but not its message, so the text about the device token
    // stays out of it.
    EXPECT_EQ(log.lines().filter(QStringLiteral("sign-out hook")), QStringList{"sign-out hook failed (StateError)"});
    EXPECT_EQ(stack.backend.received(QStringLiteral("/v1/auth/logout")).size(), 1);
    EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
    EXPECT_FALSE(stack.secure->values.contains(QStringLiteral("refresh_token")));
}

TEST(SessionSignOut, DeletingTheAccountRunsNoHooks) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    int hooksRun = 0;
    stack.container().read(signOutHooksProvider)->add([&]() -> QCoro::Task<> {
        ++hooksRun;
        co_return;
    });
    // The result is true once the account is deleted. The hook is registered but must not run,
    // unlike in a plain sign-out.
    EXPECT_TRUE(runTask(stack.controller().deleteAccount()));
    EXPECT_EQ(hooksRun, 0);
    EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
    EXPECT_EQ(stack.backend.accounts().statusOf(user.id), testbackend::UserStatus::deleted);
    EXPECT_FALSE(stack.secure->values.contains(QStringLiteral("refresh_token")));
    // The deleted account cannot come back through its identity.
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signInWithPassword(user.email, user.password)); }),
              AuthFailureCode::accountDeleted);
}

TEST(SessionController, ASignInOvertakenByANewBuildOrByTheEndOfTheAppEndsQuietlyAndLandsNothing) {
    for (const bool appEnds : {false, true}) {
        SCOPED_TRACE(appEnds ? "the container goes" : "the controller is built anew");
        AuthStack stack;
        const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
        stack.backend.failNext(Fault::delayed(QStringLiteral("/v1/auth/firebase"), std::chrono::seconds(5)));
        test::LogCapture log;
        const SharedFuture<void> signIn = share(stack.controller().signInWithPassword(user.email, user.password));
        // The request must be on its way before the controller or its container goes, so that the
        // answer has something to come back to too late.
        ASSERT_TRUE(test::waitUntil([&] { return !stack.backend.received(QStringLiteral("/v1/auth/firebase")).isEmpty(); }));
        if (appEnds) {
            // restart stands for the end of the app here: the container that started the sign-in
            // goes, and the stack carries on with a new one.
            stack.restart();
        } else {
            stack.container().invalidate(sessionControllerProvider);
            // The new controller starts from SessionLoading and takes over nothing from the
            // sign-in still in flight.
            ASSERT_EQ(stack.state(), SessionState(SessionLoading{}));
        }
        stack.time->advance(std::chrono::seconds(5));
        ASSERT_TRUE(test::waitUntil([&] { return signIn.isCompleted(); }));

        // The caller gets LifetimeEnded and not an AuthFailure with the code cancelled, which is
        // what a sign-out during a sign-in gives.
        EXPECT_THROW(signIn.result(), LifetimeEnded);
        EXPECT_EQ(stack.state(), SessionState(SessionLoading{}));
        for (const SessionState& state : stack.states) {
            EXPECT_FALSE(std::holds_alternative<SignedIn>(state));
        }
        // An answer that comes after its controller has gone is no error, so nothing may be logged
        // for it.
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST(SessionController, IsSignedInNeverCreatesTheController) {
    AuthStack stack;
    // A container of its own in which nothing has been read, so a controller found in it
    // afterwards could only come from the question itself.
    ProviderContainer fresh;
    EXPECT_FALSE(isSignedIn(fresh));
    EXPECT_FALSE(fresh.exists(sessionControllerProvider));
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    // The stack's own container answers false as well until the sign-in has finished.
    EXPECT_FALSE(isSignedIn(stack.container()));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    EXPECT_TRUE(isSignedIn(stack.container()));
}

} // namespace
} // namespace ravolin
