#pragma once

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

} // namespace ravolin
