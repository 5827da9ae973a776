#pragma once

#include "core/net/http_failure.h"
#include "core/util/error.h"

namespace ravolin {

// A failed call of the identity REST service, reduced to one error code: the
// service's own code, "network", "HTTP_" + status, "USER_NOT_FOUND" or "BAD_RESPONSE".
class FirebaseRestException : public Error {
public:
    explicit FirebaseRestException(QString code)
        : Error(QStringLiteral("FirebaseRestException(") + code + QStringLiteral(")")), m_code(std::move(code)) {}

    const QString& code() const { return m_code; }
    QString typeName() const override { return QStringLiteral("FirebaseRestException"); }
    QString toString() const { return message(); }

private:
    QString m_code;
};

// The code of a failed call: the service's code (its error message up to the first blank
// or colon), "BAD_RESPONSE" for an answer too large or unreadable to take, "network"
// when no answer came, else "HTTP_" + status (a redirect included: none is followed).
QString identityFailureCode(const HttpFailure& failure);

} // namespace ravolin
