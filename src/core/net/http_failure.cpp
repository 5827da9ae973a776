/*
 * Looks up response headers and turns a transport failure into an Error. A failure's text is made
 * once, from its type, when it is constructed; the type and any response are kept beside it for
 * callers to inspect.
 */
#include "core/net/http_failure.h"

namespace ravolin {

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        // A header sent twice yields its earlier value, and one present but empty yields an empty
        // array, not nullopt.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QString toString(HttpFailureType type) {
    switch (type) {
    case HttpFailureType::connectionTimeout:
        return QStringLiteral("HttpFailureType.connectionTimeout");
    case HttpFailureType::sendTimeout:
        return QStringLiteral("HttpFailureType.sendTimeout");
    case HttpFailureType::receiveTimeout:
        return QStringLiteral("HttpFailureType.receiveTimeout");
    case HttpFailureType::badCertificate:
        return QStringLiteral("HttpFailureType.badCertificate");
    case HttpFailureType::badResponse:
        return QStringLiteral("HttpFailureType.badResponse");
    case HttpFailureType::cancelled:
        return QStringLiteral("HttpFailureType.cancelled");
    case HttpFailureType::connectionError:
        return QStringLiteral("HttpFailureType.connectionError");
    case HttpFailureType::deadlineExceeded:
        return QStringLiteral("HttpFailureType.deadlineExceeded");
    case HttpFailureType::responseTooLarge:
        return QStringLiteral("HttpFailureType.responseTooLarge");
    case HttpFailureType::undecodableBody:
        return QStringLiteral("HttpFailureType.undecodableBody");
    case HttpFailureType::unknown:
        return QStringLiteral("HttpFailureType.unknown");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. Without a default
    // case, compilers can warn when a new enumerator is not handled above.
    return QStringLiteral("HttpFailureType.unknown");
}

// The base is initialised before m_type, so the text must come from the parameter.
HttpFailure::HttpFailure(HttpFailureType type, std::optional<HttpResponse> response)
    : Error(toString(type)), m_type(type), m_response(std::move(response)) {}

} // namespace ravolin
