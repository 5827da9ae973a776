/*
 * Brings errors from two sources down to one set of codes: fromApiError() reads a backend
 * ApiError, mapFirebaseCode() an identity-service code string. Both end in signInFailed when
 * nothing matches, but only mapFirebaseCode() logs what it did not know. The names from the free
 * toString() go into the message of each AuthFailure.
 */
#include "features/auth/data/auth_failure.h"

#include "core/net/api_error.h"
#include "core/util/log.h"

#include <QHash>

namespace ravolin {

// Has no default case, so a compiler can warn when a new code lacks its name. A value outside the
// enum gives an empty string.
QString toString(AuthFailureCode code) {
    switch (code) {
    case AuthFailureCode::invalidCredentials: return QStringLiteral("AuthFailureCode.invalidCredentials");
    case AuthFailureCode::emailInUse: return QStringLiteral("AuthFailureCode.emailInUse");
    case AuthFailureCode::weakPassword: return QStringLiteral("AuthFailureCode.weakPassword");
    case AuthFailureCode::tooManyAttempts: return QStringLiteral("AuthFailureCode.tooManyAttempts");
    case AuthFailureCode::accountConflict: return QStringLiteral("AuthFailureCode.accountConflict");
    case AuthFailureCode::signInFailed: return QStringLiteral("AuthFailureCode.signInFailed");
    case AuthFailureCode::network: return QStringLiteral("AuthFailureCode.network");
    case AuthFailureCode::accountBanned: return QStringLiteral("AuthFailureCode.accountBanned");
    case AuthFailureCode::accountDeleted: return QStringLiteral("AuthFailureCode.accountDeleted");
    case AuthFailureCode::cancelled: return QStringLiteral("AuthFailureCode.cancelled");
    case AuthFailureCode::keychainUnavailable: return QStringLiteral("AuthFailureCode.keychainUnavailable");
    }
    return {};
}

// The free function needs its namespace here, as the member toString() hides it. The message reads
// like "AuthFailure(AuthFailureCode.network)" and leaves out the wait, so two failures that differ
// only in retryAfter share one text.
AuthFailure::AuthFailure(AuthFailureCode code, std::optional<std::chrono::seconds> retryAfter)
    : Error(QStringLiteral("AuthFailure(") + ravolin::toString(code) + QStringLiteral(")")),
      m_code(code),
      m_retryAfter(retryAfter) {}

QString AuthFailure::toString() const {
    return message();
}

// The order of the tests decides: the first match wins, so kind cancelled or network settles the
// result before status or code is looked at.
AuthFailure AuthFailure::fromApiError(const ApiError& error) {
    // A missing code becomes an empty string, which equals none of the names below.
    const QString code = error.code().value_or(QString());
    if (error.kind() == ApiErrorKind::cancelled) {
        return AuthFailure(AuthFailureCode::cancelled);
    }
    if (error.kind() == ApiErrorKind::network) {
        return AuthFailure(AuthFailureCode::network);
    }
    // Either sign is enough, the status or the code. This is the one branch that passes the wait
    // on.
    if (error.status() == 429 || code == QStringLiteral("RATE_LIMITED")) {
        return AuthFailure(AuthFailureCode::tooManyAttempts, error.retryAfter());
    }
    if (code == QStringLiteral("ACCOUNT_CONFLICT")) {
        return AuthFailure(AuthFailureCode::accountConflict);
    }
    if (error.isSecureStoreUnavailable()) {
        return AuthFailure(AuthFailureCode::keychainUnavailable);
    }
    // A closed account needs both the 403 and its code: ACCOUNT_BANNED with status 400 ends as
    // signInFailed, and so does a 403 with a code not named here.
    if (error.kind() == ApiErrorKind::http && error.status() == 403) {
        if (code == QStringLiteral("ACCOUNT_BANNED")) {
            return AuthFailure(AuthFailureCode::accountBanned);
        }
        if (code == QStringLiteral("ACCOUNT_DELETED")) {
            return AuthFailure(AuthFailureCode::accountDeleted);
        }
    }
    return AuthFailure(AuthFailureCode::signInFailed);
}

AuthFailureCode mapFirebaseCode(const QString& code) {
    // Built once, on the first call. Keys match whole and by case, so callers must pass the bare
    // code: "weak_password" or a code with text after it is unknown. A wrong password and an
    // unknown email give the same result, so the user is not told which it was.
    static const QHash<QString, AuthFailureCode> kKnown{
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), AuthFailureCode::invalidCredentials},
        {QStringLiteral("INVALID_PASSWORD"), AuthFailureCode::invalidCredentials},
        {QStringLiteral("EMAIL_NOT_FOUND"), AuthFailureCode::invalidCredentials},
        {QStringLiteral("INVALID_EMAIL"), AuthFailureCode::invalidCredentials},
        {QStringLiteral("EMAIL_EXISTS"), AuthFailureCode::emailInUse},
        {QStringLiteral("WEAK_PASSWORD"), AuthFailureCode::weakPassword},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), AuthFailureCode::tooManyAttempts},
        {QStringLiteral("network"), AuthFailureCode::network},
        {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), AuthFailureCode::accountConflict},
    };
    const auto known = kKnown.constFind(code);
    if (known != kKnown.constEnd()) {
        return *known;
    }
    // The code comes from outside, so it passes through loggableText() before it reaches the log.
    logLine(QStringLiteral("firebase rest error (") + loggableText(code) + QStringLiteral(")"));
    return AuthFailureCode::signInFailed;
}

} // namespace ravolin
