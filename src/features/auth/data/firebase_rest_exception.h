#pragma once

#include "core/net/http_failure.h"
#include "core/util/error.h"

#include <chrono>
#include <optional>

namespace ravolin {

// A failed call of the identity REST service, reduced to one error code: the
// service's own code, "network", "HTTP_" + status, "USER_NOT_FOUND" or "BAD_RESPONSE";
// with the wait the service asked for before the next attempt, when it asked.
class FirebaseRestException : public Error {
public:
    explicit FirebaseRestException(QString code, std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : Error(QStringLiteral("FirebaseRestException(") + code + QStringLiteral(")")), m_code(std::move(code)),
          m_retryAfter(retryAfter) {}

    const QString& code() const { return m_code; }
    const std::optional<std::chrono::seconds>& retryAfter() const { return m_retryAfter; }
    QString typeName() const override { return QStringLiteral("FirebaseRestException"); }
    QString toString() const { return message(); }

private:
    QString m_code;
    std::optional<std::chrono::seconds> m_retryAfter;
};

// The code of a failed call: the service's code (its error message up to the first blank
// or colon), "BAD_RESPONSE" for an answer too large or unreadable to take, "network"
// when no answer came, else "HTTP_" + status (a redirect included: none is followed).
QString identityFailureCode(const HttpFailure& failure);

// The "retry-after" of a refusal in whole seconds, at most the app's cap; none without one.
std::optional<std::chrono::seconds> identityRetryAfter(const HttpFailure& failure);

} // namespace ravolin
