#pragma once

#include "core/net/account_closed.h"
#include "core/util/error.h"

#include <QString>
#include <chrono>
#include <optional>

namespace ravolin {

// Why a sign-in, sign-up, verification, reset or restore step failed, whatever failed
// underneath; screens pick their text by it.
enum class AuthFailureCode {
    invalidCredentials,
    emailInUse,
    weakPassword,
    tooManyAttempts,
    accountConflict,
    signInFailed,
    network,
    accountBanned,
    accountDeleted,
    cancelled,
    // The system keychain is locked or missing: the session could not be stored or read.
    keychainUnavailable,
};

QString toString(AuthFailureCode code);

class ApiError;

class AuthFailure : public Error {
public:
    explicit AuthFailure(AuthFailureCode code, std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    // Backend errors: rate limits keep their retry-after, everything unexpected is signInFailed.
    static AuthFailure fromApiError(const ApiError& error);

    AuthFailureCode code() const { return m_code; }
    // Set only when a backend rate limit said how long to wait.
    std::optional<std::chrono::seconds> retryAfter() const { return m_retryAfter; }

    QString typeName() const override { return QStringLiteral("AuthFailure"); }
    QString toString() const;

    bool operator==(const AuthFailure& other) const {
        return m_code == other.m_code && m_retryAfter == other.m_retryAfter;
    }

private:
    AuthFailureCode m_code;
    std::optional<std::chrono::seconds> m_retryAfter;
};

// Maps an identity-service error code to the failure a user sees; codes outside the
// known table are logged, since they point at a flow this app does not expect.
AuthFailureCode mapFirebaseCode(const QString& code);

} // namespace ravolin
