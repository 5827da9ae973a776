/*
 * Runs the auth service and session controller against a test backend and checks which AuthFailure
 * or session state comes out. A typical test builds an AuthStack, seeds a user, plants a fault for
 * a path, and runs a controller call to its end with runTask. The table tests build a new stack
 * for each case, so no identity or token carries over. The last test needs no stack, as it maps
 * ApiError values directly.
 */
#include "auth_stack.h"

#include "core/async/run_task.h"
#include "core/net/api_error.h"
#include "support/log_capture.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::AuthStack;
using testbackend::Fault;

// Gives the code of the AuthFailure that run threw, or nullopt if it returned normally. Other
// exception types are not caught, so they fail the test and can't be taken for success.
std::optional<AuthFailureCode> outcomeOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const AuthFailure& failure) {
        return failure.code();
    }
    return std::nullopt;
}

TEST(AuthService, TheBackendsRefusalsOfTheExchange) {
    struct Case {
        const char* name;
        int status;
        QString code;
        // Empty: the sign-in ends in verification instead of failing.
        std::optional<AuthFailureCode> failure;
        // True if the refusal also drops the identity sign-in, after which checkVerified() gives
        // SignInNothing.
        bool identityForgotten;
    };
    // A ban, a conflict or a refused token ends the identity too. An unverified address, a rate
    // limit or a server error keeps it, so a later checkVerified() still has something to work
    // with.
    const std::vector<Case> cases{
        {"not verified after all", 403, "EMAIL_NOT_VERIFIED", std::nullopt, false},
        {"banned", 403, "ACCOUNT_BANNED", AuthFailureCode::accountBanned, true},
        {"conflict", 409, "ACCOUNT_CONFLICT", AuthFailureCode::accountConflict, true},
        {"refused token", 401, "INVALID_ID_TOKEN", AuthFailureCode::signInFailed, true},
        {"rate limited", 429, "RATE_LIMITED", AuthFailureCode::tooManyAttempts, false},
        {"server error", 500, "INTERNAL", AuthFailureCode::signInFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthStack stack;
        const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
        // Only the exchange with the backend fails. The password sign-in at the identity service
        // comes first and succeeds, so there is an identity to keep or drop.
        stack.backend.failNext(Fault::failing(QStringLiteral("/v1/auth/firebase"), c.status, c.code));
        const auto failure = outcomeOf([&] { runTask(stack.controller().signInWithPassword(user.email, user.password)); });
        EXPECT_EQ(failure, c.failure);
        // A completed sign-in would also give nullopt above. This state is what shows that the
        // sign-in stopped at verification.
        if (!c.failure) {
            EXPECT_EQ(stack.state(), SessionState(NeedsEmailVerification{user.email, false}));
        }
        // The exchange was refused in each case, so there must be no backend token in the store.
        EXPECT_FALSE(stack.secure->values.contains(QStringLiteral("refresh_token")));
        // A forgotten identity has nothing to check: the next step starts from the sign-in.
        EXPECT_EQ(std::holds_alternative<SignInNothing>(runTask(stack.authService().checkVerified())), c.identityForgotten);
    }
}

TEST(AuthService, AnAccountThatCannotBeFetchedAfterTheExchangeIsLoggedOutAgain) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    // The exchange succeeds and only the account request after it fails, so the backend has
    // already opened a session that needs closing.
    stack.backend.failNext(Fault::failing(QStringLiteral("/v1/me"), 500, QStringLiteral("INTERNAL")));
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signInWithPassword(user.email, user.password)); }),
              AuthFailureCode::signInFailed);
    // Exactly one logout request, which ends that session on the backend as well as on the device.
    EXPECT_EQ(stack.backend.received(QStringLiteral("/v1/auth/logout")).size(), 1);
    EXPECT_FALSE(stack.secure->values.contains(QStringLiteral("refresh_token")));
}

TEST(AuthService, IdentityFailuresReachTheScreensAsAuthFailures) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signInWithPassword(user.email, QStringLiteral("wrong password"))); }),
              AuthFailureCode::invalidCredentials);
    // An unknown address gives the same code as a wrong password, so the screen can't reveal which
    // addresses have accounts.
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signInWithPassword(QStringLiteral("nobody@example.com"), user.password)); }),
              AuthFailureCode::invalidCredentials);
    // The connection is dropped without an HTTP answer, which has to come out as network and not
    // as signInFailed.
    stack.backend.failNext(Fault::dropping(QStringLiteral("/identity/v1/accounts:signInWithPassword")));
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signInWithPassword(user.email, user.password)); }), AuthFailureCode::network);
    // restore() was not called, so this is still the starting state: the three failures threw
    // without changing it.
    EXPECT_EQ(stack.state(), SessionState(SessionLoading{}));
}

TEST(AuthService, PasswordResetNeverTellsWhetherAnAccountExists) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    // An unknown address has to return normally like a known one; an exception here would fail the
    // test. The spaces around both addresses must not matter.
    runTask(stack.controller().sendPasswordReset(QStringLiteral(" nobody@example.com ")));
    runTask(stack.controller().sendPasswordReset(QStringLiteral(" ann@example.com")));
    // Two requests but one mail, the one for the address that has an account.
    ASSERT_EQ(stack.backend.identity().mails().size(), 1);
    EXPECT_EQ(stack.backend.identity().mails().first().requestType, QStringLiteral("PASSWORD_RESET"));
    // Following a reset link also sets the password, so the one in user no longer fits and the
    // sign-in below uses the new one.
    ASSERT_TRUE(stack.backend.identity().followLink(stack.backend.identity().mails().first().oobCode, QStringLiteral("a new password")));
    runTask(stack.controller().signInWithPassword(user.email, QStringLiteral("a new password")));
    EXPECT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
}

TEST(AuthService, TheWaitTheIdentityServiceAsksForTravelsWithItsRefusal) {
    struct Case {
        const char* path;
        std::function<void(AuthStack&, const testbackend::SeededUser&)> call;
    };
    const Case cases[] = {
        {"/identity/v1/accounts:sendOobCode",
         [](AuthStack& stack, const testbackend::SeededUser& user) { runTask(stack.controller().sendPasswordReset(user.email)); }},
        {"/identity/v1/accounts:signInWithPassword",
         [](AuthStack& stack, const testbackend::SeededUser& user) {
             runTask(stack.controller().signInWithPassword(user.email, user.password));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A short wait, no wait and two hours. A missing wait has to stay nullopt and not turn
        // into zero seconds.
        for (const std::optional<int> wait : {std::optional<int>(30), std::optional<int>(), std::optional<int>(7200)}) {
            AuthStack stack;
            const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
            Fault refused = Fault::failing(QString::fromLatin1(c.path), 429, QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
            // The identity service puts its error code in the message field, so the code has to
            // stand there too.
            refused.message = QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER");
            refused.retryAfterSeconds = wait;
            stack.backend.failNext(refused);
            try {
                c.call(stack, user);
                // Without this, a call that returned normally would skip the checks in the catch
                // block and pass.
                ADD_FAILURE() << "no refusal";
            } catch (const AuthFailure& failure) {
                EXPECT_EQ(failure.code(), AuthFailureCode::tooManyAttempts);
                // At most the app's cap.
                EXPECT_EQ(failure.retryAfter(), wait ? std::optional(std::min(std::chrono::seconds(*wait), kRetryAfterCap)) : std::nullopt);
            }
        }
    }
}

TEST(AuthService, ResendingNeedsTheIdentityOfThisRun) {
    AuthStack stack;
    // Nobody has signed in on this stack, so there is no identity to send a mail for. The call has
    // to report that and not return as if a mail had gone out.
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().resendVerification()); }), AuthFailureCode::signInFailed);
}

TEST(AuthService, BrowserSignInsExchangeTheProvidersIdentity) {
    AuthStack stack;
    runTask(stack.controller().restore());

    stack.googleAnswer = stack.backend.identity().issueExternalIdToken(
        {QStringLiteral("google.com"), QStringLiteral("g-1"), QStringLiteral("gail@example.com"), true, QStringLiteral("Gail"), {}});
    runTask(stack.controller().signInWithGoogle());
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
    EXPECT_EQ(std::get<SignedIn>(stack.state()).account.displayName, QStringLiteral("Gail"));
    // Gail came in through Google alone and has no password.
    EXPECT_FALSE(stack.authService().hasPasswordSignIn());
    runTask(stack.controller().signOut());

    const QString rawNonce = QStringLiteral("raw-nonce-0123456789");
    const QString appleToken = stack.backend.identity().issueExternalIdToken(
        {QStringLiteral("apple.com"), QStringLiteral("a-1"), QStringLiteral("abe@example.com"), true, {}, rawNonce});
    // The token was issued for rawNonce, so an answer with another nonce is refused. The same
    // token passes below with the right one, which leaves the nonce as the only cause.
    stack.appleAnswer = AppleSignInAnswer{appleToken, QStringLiteral("another nonce"), QStringLiteral("Abe Apple")};
    test::LogCapture log;
    EXPECT_EQ(outcomeOf([&] { runTask(stack.controller().signInWithApple()); }), AuthFailureCode::signInFailed);
    EXPECT_TRUE(log.contains(QStringLiteral("firebase rest error (MISSING_OR_INVALID_NONCE)")));

    stack.appleAnswer = AppleSignInAnswer{appleToken, rawNonce, QStringLiteral("Abe Apple")};
    runTask(stack.controller().signInWithApple());
    // The token carries no name, so the session stops to ask for one. The name that came beside
    // the token is kept in appleDisplayName().
    EXPECT_EQ(stack.state(), SessionState(NeedsProfileName{}));
    EXPECT_EQ(stack.authService().appleDisplayName(), QStringLiteral("Abe Apple"));

    // A flow the user cancelled ends signed out, without a reason.
    runTask(stack.controller().signOut());
    stack.googleAnswer.reset();
    runTask(stack.controller().signInWithGoogle());
    EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
}

TEST(AuthFailure, FromApiErrorTable) {
    using std::chrono::seconds;
    struct Case {
        ApiError error;
        AuthFailure expected;
    };
    // Status 429 or the code RATE_LIMITED is enough for tooManyAttempts, even with status 400, and
    // a given wait is passed on. ACCOUNT_CONFLICT counts without any status. ACCOUNT_BANNED needs
    // both the http kind and status 403: with kind unknown or status 400 it falls back to
    // signInFailed.
    const std::vector<Case> cases{
        {ApiError(ApiErrorKind::cancelled), AuthFailure(AuthFailureCode::cancelled)},
        {ApiError(ApiErrorKind::network), AuthFailure(AuthFailureCode::network)},
        {ApiError(ApiErrorKind::http, 429, std::nullopt, std::nullopt, seconds(7)), AuthFailure(AuthFailureCode::tooManyAttempts, seconds(7))},
        {ApiError(ApiErrorKind::http, 429), AuthFailure(AuthFailureCode::tooManyAttempts)},
        {ApiError(ApiErrorKind::http, 400, QStringLiteral("RATE_LIMITED"), std::nullopt, seconds(3)),
         AuthFailure(AuthFailureCode::tooManyAttempts, seconds(3))},
        {ApiError(ApiErrorKind::http, 409, QStringLiteral("ACCOUNT_CONFLICT")), AuthFailure(AuthFailureCode::accountConflict)},
        {ApiError(ApiErrorKind::unknown, std::nullopt, QStringLiteral("ACCOUNT_CONFLICT")), AuthFailure(AuthFailureCode::accountConflict)},
        {ApiError(ApiErrorKind::http, 403, QStringLiteral("ACCOUNT_BANNED")), AuthFailure(AuthFailureCode::accountBanned)},
        {ApiError(ApiErrorKind::http, 403, QStringLiteral("ACCOUNT_DELETED")), AuthFailure(AuthFailureCode::accountDeleted)},
        {ApiError(ApiErrorKind::unknown, 403, QStringLiteral("ACCOUNT_BANNED")), AuthFailure(AuthFailureCode::signInFailed)},
        {ApiError(ApiErrorKind::http, 400, QStringLiteral("ACCOUNT_BANNED")), AuthFailure(AuthFailureCode::signInFailed)},
        {ApiError(ApiErrorKind::http, 401, QStringLiteral("INVALID_REFRESH_TOKEN")), AuthFailure(AuthFailureCode::signInFailed)},
        {ApiError(ApiErrorKind::unknown), AuthFailure(AuthFailureCode::signInFailed)},
    };
    for (const Case& c : cases) {
        const AuthFailure mapped = AuthFailure::fromApiError(c.error);
        // Streams both sides, since a row has no name of its own to tell which one failed.
        EXPECT_EQ(mapped, c.expected) << c.error.toString().toStdString() << " gave " << mapped.toString().toStdString();
    }
}

} // namespace
} // namespace ravolin
