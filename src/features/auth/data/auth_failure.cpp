#include "features/auth/data/auth_failure.h"

#include "core/util/log.h"

#include <QHash>

namespace ravolin {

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
    }
    return {};
}

QString toString(AccountClosed reason) {
    return reason == AccountClosed::banned ? QStringLiteral("AccountClosed.banned") : QStringLiteral("AccountClosed.deleted");
}

AuthFailure::AuthFailure(AuthFailureCode code, std::optional<std::chrono::seconds> retryAfter)
    : Error(QStringLiteral("AuthFailure(") + ravolin::toString(code) + QStringLiteral(")")),
      m_code(code),
      m_retryAfter(retryAfter) {}

QString AuthFailure::toString() const {
    return message();
}

AuthFailureCode mapFirebaseCode(const QString& code) {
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
    logLine(QStringLiteral("firebase rest error (") + code + QStringLiteral(")"));
    return AuthFailureCode::signInFailed;
}

} // namespace ravolin
