/*
 * Pins how identity service error codes map to AuthFailureCode, and how the auth error types
 * print. Known codes map without a log line; unknown ones become signInFailed and are logged with
 * the code in brackets.
 */
#include "features/auth/data/auth_failure.h"
#include "features/auth/data/firebase_rest_exception.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace ravolin {
namespace {

TEST(MapFirebaseCode, EveryCodeHasAFailure) {
    const std::vector<std::pair<QString, AuthFailureCode>> table{
        {"INVALID_LOGIN_CREDENTIALS", AuthFailureCode::invalidCredentials},
        {"INVALID_PASSWORD", AuthFailureCode::invalidCredentials},
        {"EMAIL_NOT_FOUND", AuthFailureCode::invalidCredentials},
        {"INVALID_EMAIL", AuthFailureCode::invalidCredentials},
        {"EMAIL_EXISTS", AuthFailureCode::emailInUse},
        {"WEAK_PASSWORD", AuthFailureCode::weakPassword},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", AuthFailureCode::tooManyAttempts},
        {"network", AuthFailureCode::network},
        {"FEDERATED_USER_ID_ALREADY_LINKED", AuthFailureCode::accountConflict},
    };
    // Capturing starts before the lookups, so that a known code that logged something would be
    // noticed.
    test::LogCapture log;
    for (const auto& [code, expected] : table) {
        EXPECT_EQ(mapFirebaseCode(code), expected) << code.toStdString();
    }
    EXPECT_TRUE(log.lines().isEmpty());

    // Matching is exact, including case: "weak_password" and "NETWORK" are unknown although
    // "WEAK_PASSWORD" and "network" are in the table.
    for (const QString unknown : {"USER_NOT_FOUND", "HTTP_500", "weak_password", "NETWORK", ""}) {
        EXPECT_EQ(mapFirebaseCode(unknown), AuthFailureCode::signInFailed) << unknown.toStdString();
        // last() is the line of this pass, as earlier unknown codes have left theirs in the same
        // capture.
        EXPECT_EQ(log.lines().last(), QStringLiteral("firebase rest error (") + unknown + ")");
    }
}

TEST(AuthFailure, TextForms) {
    // The wait of 7 seconds is not part of the text.
    EXPECT_EQ(AuthFailure(AuthFailureCode::tooManyAttempts, std::chrono::seconds(7)).toString(),
              "AuthFailure(AuthFailureCode.tooManyAttempts)");
    EXPECT_EQ(toString(AuthFailureCode::invalidCredentials), "AuthFailureCode.invalidCredentials");
    EXPECT_EQ(toString(AccountClosed::banned), "AccountClosed.banned");
    EXPECT_EQ(toString(AccountClosed::deleted), "AccountClosed.deleted");
    EXPECT_EQ(FirebaseRestException("EMAIL_EXISTS").toString(), "FirebaseRestException(EMAIL_EXISTS)");
}

} // namespace
} // namespace ravolin
