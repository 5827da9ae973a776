/*
 * Makes the secure store fail on reads at start and on writes at sign-in, and checks that the user
 * meets an error to retry and loses nothing that was stored. Each test sets a failure switch on
 * the AuthStack's secure store, runs the controller's call to its end, and then reads the state,
 * the thrown failure or the stored values.
 */
#include "auth_stack.h"

#include "core/async/run_task.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/error_texts.h"
#include "features/auth/data/auth_failure_texts.h"
#include "features/auth/data/token_store.h"
#include "core/l10n/failure_texts.h"

#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::AuthStack;

// No value means that the state is not RestoreFailed, so a comparison with an expected code fails
// cleanly instead of reading a wrong alternative.
std::optional<AuthFailureCode> restoreFailure(AuthStack& stack) {
    const auto* failed = std::get_if<RestoreFailed>(&stack.state());
    return failed ? std::optional(failed->failure.code()) : std::nullopt;
}

} // namespace

TEST(KeychainOutOfReach, ALockedKeychainAtStartIsARestoreFailureToRetryNeverASignOut) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
    const QString refreshToken = stack.secure->values.value(kRefreshTokenKey);
    // An empty token here would let the comparison after the failed restore hold without proving
    // anything.
    ASSERT_FALSE(refreshToken.isEmpty());
    // Wipes still running from the sign-in are waited for before the record is emptied, so that
    // steps found later belong to the restart.
    stack.awaitWipes();
    stack.steps->clear();

    // The next start finds the keychain locked.
    stack.secure->failReads = true;
    stack.restart();
    runTask(stack.controller().restore());
    stack.awaitWipes();
    EXPECT_EQ(restoreFailure(stack), AuthFailureCode::keychainUnavailable);
    // Nothing of the user's went, and the session waits in the keychain.
    EXPECT_TRUE(stack.steps->isEmpty()) << stack.steps->join(u',').toStdString();
    EXPECT_TRUE(stack.cleanupPending());
    EXPECT_EQ(stack.secure->values.value(kRefreshTokenKey), refreshToken);

    // Unlocked, the restore-failed screen's retry brings the user back.
    stack.secure->failReads = false;
    runTask(stack.controller().restore());
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
    EXPECT_EQ(std::get<SignedIn>(stack.state()).account.id, user.id);
}

TEST(KeychainOutOfReach, ASignInWhoseSessionCannotBeStoredSaysWhy) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    stack.secure->failWrites = true;
    try {
        runTask(stack.controller().signInWithPassword(user.email, user.password));
        FAIL() << "signed in without a stored session";
    } catch (const AuthFailure& failure) {
        EXPECT_EQ(failure.code(), AuthFailureCode::keychainUnavailable);
        FailureTexts texts;
        addAuthFailureTexts(texts);
        const AppLocalizationsEn english;
        // The code alone would not show what the user reads, so the failure also goes through the
        // English texts, once the auth texts have been added.
        EXPECT_EQ(texts.describe(english, std::make_exception_ptr(failure))->text,
                  QStringLiteral("Your system keychain is locked or not available. Unlock it and try again."));
    }
    EXPECT_FALSE(std::holds_alternative<SignedIn>(stack.state()));
}

} // namespace ravolin
