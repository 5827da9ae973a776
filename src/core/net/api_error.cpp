/*
 * Turns transport failures into ApiError, the one error type that callers of the API client
 * handle. fromHttpFailure picks a kind from the failure type, and for an answer with a bad status
 * it also reads the error code, message and retry wait from the response. Two factories build
 * errors that no response has to supply, and a registered predicate lets the shared cancellation
 * check recognise errors of kind cancelled.
 */
#include "core/net/api_error.h"

#include "core/async/cancelled.h"
#include "core/net/http_failure.h"

#include <QJsonObject>

namespace ravolin {

namespace {

QString nullable(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

// A missing key, a null or a number gives none, so a malformed error body never fails the mapping
// itself.
std::optional<QString> textMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A cancelled backend call is a cancellation to everyone who retries or reports failures.
[[maybe_unused]] const bool kApiCancellationRegistered = registerCancellation([](const std::exception_ptr& error) {
    // Rethrowing is the only way to see the type behind an exception_ptr; both handlers return, so
    // nothing escapes the predicate.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError.kind() == ApiErrorKind::cancelled;
    } catch (...) {
        return false;
    }
});

// Reads a body shaped {"error": {"code": ..., "message": ...}}. With any other body the status and
// retry wait still stand, and code and message stay empty.
ApiError fromBadResponse(const HttpResponse& response) {
    std::optional<QString> code;
    std::optional<QString> message;
    if (response.data.isObject()) {
        const QJsonValue error = response.data.toObject().value(QStringLiteral("error"));
        if (error.isObject()) {
            code = textMember(error.toObject(), QStringLiteral("code"));
            message = textMember(error.toObject(), QStringLiteral("message"));
        }
    }
    std::optional<QString> retryAfterHeader;
    if (auto value = response.header("retry-after")) {
        retryAfterHeader = QString::fromLatin1(*value);
    }
    // The wait is kept twice: first under the default cap of parseRetryAfter, then with no cap, as
    // the server asked.
    return ApiError(ApiErrorKind::http, response.status, code, message, parseRetryAfter(retryAfterHeader),
                    parseRetryAfter(retryAfterHeader, std::nullopt));
}

} // namespace

QString toString(ApiErrorKind kind) {
    switch (kind) {
    case ApiErrorKind::cancelled:
        return QStringLiteral("ApiErrorKind.cancelled");
    case ApiErrorKind::network:
        return QStringLiteral("ApiErrorKind.network");
    case ApiErrorKind::http:
        return QStringLiteral("ApiErrorKind.http");
    case ApiErrorKind::unknown:
        return QStringLiteral("ApiErrorKind.unknown");
    }
    return QStringLiteral("ApiErrorKind.unknown");
}

// The base is initialised before the members, so its text reads code before m_code moves it away.
// A 401 without a code reads "ApiError(ApiErrorKind.http, 401, null)"; the server's message is
// left out.
ApiError::ApiError(ApiErrorKind kind, std::optional<int> status, std::optional<QString> code, std::optional<QString> message,
                   std::optional<std::chrono::seconds> retryAfter, std::optional<std::chrono::seconds> retryAfterUncapped)
    : Error(QStringLiteral("ApiError(%1, %2, %3)")
                .arg(ravolin::toString(kind), status ? QString::number(*status) : QStringLiteral("null"), nullable(code))),
      m_kind(kind), m_status(status), m_code(std::move(code)), m_message(std::move(message)), m_retryAfter(retryAfter),
      m_retryAfterUncapped(retryAfterUncapped) {}

ApiError ApiError::invalidRefreshToken() {
    return ApiError(ApiErrorKind::http, 401, QStringLiteral("INVALID_REFRESH_TOKEN"));
}

namespace {
// The code of a secure store out of reach; no server answers with it.
const QString kSecureStoreUnavailable = QStringLiteral("SECURE_STORE_UNAVAILABLE");
} // namespace

ApiError ApiError::secureStoreUnavailable() {
    return ApiError(ApiErrorKind::unknown, std::nullopt, kSecureStoreUnavailable);
}

// All three parts must match, so a server answer carrying the same code, which has a status and
// kind http, doesn't count.
bool ApiError::isSecureStoreUnavailable() const {
    return m_kind == ApiErrorKind::unknown && !m_status && m_code == kSecureStoreUnavailable;
}

// The kind chosen here steers the client: network lets it repeat a GET, while a bad response
// becomes http and is not retried that way.
ApiError ApiError::fromHttpFailure(const HttpFailure& failure) {
    switch (failure.type()) {
    case HttpFailureType::connectionTimeout:
    case HttpFailureType::sendTimeout:
    case HttpFailureType::receiveTimeout:
    case HttpFailureType::deadlineExceeded:
    case HttpFailureType::connectionError:
        return ApiError(ApiErrorKind::network);
    case HttpFailureType::badResponse:
        if (failure.response()) {
            return fromBadResponse(*failure.response());
        }
        return ApiError(ApiErrorKind::unknown);
    case HttpFailureType::cancelled:
        return ApiError(ApiErrorKind::cancelled);
    case HttpFailureType::badCertificate:
    case HttpFailureType::responseTooLarge:
    case HttpFailureType::undecodableBody:
    case HttpFailureType::unknown:
        return ApiError(ApiErrorKind::unknown);
    }
    return ApiError(ApiErrorKind::unknown);
}

QString ApiError::toString() const {
    return Error::message();
}

// With a cap of 60 s, "120" gives 60 s and " 30 " gives 30 s; with no cap, "120" stays 120 s. A
// date or "-5" gives none.
std::optional<std::chrono::seconds> parseRetryAfter(const std::optional<QString>& header,
                                                    std::optional<std::chrono::seconds> cap) {
    if (!header) {
        return std::nullopt;
    }
    const QString text = header->trimmed();
    // Only plain digits: toLongLong would also take a sign or surrounding blanks.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; })) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong seconds = text.toLongLong(&ok);
    // Without a cap, such a number gives none.
    if (!ok) {
        // More digits than fit: longer than any cap.
        return cap;
    }
    const std::chrono::seconds wait{seconds};
    return cap && wait > *cap ? *cap : wait;
}

} // namespace ravolin
