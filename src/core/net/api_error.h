#pragma once

#include "core/util/error.h"
#include "core/util/log.h"

#include <QString>
#include <chrono>
#include <exception>
#include <optional>

namespace ravolin {

class HttpFailure;

enum class ApiErrorKind { cancelled, network, http, unknown };

QString toString(ApiErrorKind kind);

// The longest retry-after wait the app honours; a server asking for more gets this.
inline constexpr std::chrono::seconds kRetryAfterCap{300};

// The failure of every backend call.
class ApiError : public Error {
public:
    explicit ApiError(ApiErrorKind kind, std::optional<int> status = std::nullopt, std::optional<QString> code = std::nullopt,
                      std::optional<QString> message = std::nullopt,
                      std::optional<std::chrono::seconds> retryAfter = std::nullopt,
                      std::optional<std::chrono::seconds> retryAfterUncapped = std::nullopt);

    // The session is over: no refresh token, or the server refused or closed it.
    static ApiError invalidRefreshToken();
    // The secure store (the system keychain) could not be read or written: locked, or not
    // there. The session may well be valid; it is only out of reach for now.
    static ApiError secureStoreUnavailable();
    bool isSecureStoreUnavailable() const;
    static ApiError fromHttpFailure(const HttpFailure& failure);

    QString typeName() const override { return QStringLiteral("ApiError"); }

    ApiErrorKind kind() const { return m_kind; }
    const std::optional<int>& status() const { return m_status; }
    const std::optional<QString>& code() const { return m_code; }
    // The server's own message from the error body (hides Error::message, which holds the text form).
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<std::chrono::seconds>& retryAfter() const { return m_retryAfter; }
    const std::optional<std::chrono::seconds>& retryAfterUncapped() const { return m_retryAfterUncapped; }

    // "ApiError(ApiErrorKind.http, 404, POST_NOT_FOUND)"; absent values read "null".
    QString toString() const;

private:
    ApiErrorKind m_kind;
    std::optional<int> m_status;
    std::optional<QString> m_code;
    std::optional<QString> m_message;
    std::optional<std::chrono::seconds> m_retryAfter;
    std::optional<std::chrono::seconds> m_retryAfterUncapped;
};

// Reads a "retry-after" header as whole seconds; anything else (a date, a negative or
// fractional number, text) gives none. Longer waits are cut to cap when one is given.
std::optional<std::chrono::seconds> parseRetryAfter(const std::optional<QString>& header,
                                                    std::optional<std::chrono::seconds> cap = kRetryAfterCap);

// Runs a response parser; any failure of it is logged as label + ": unexpected
// response (" + its type + ")" and becomes an ApiError of kind unknown.
template <typename Parser>
auto decodeOrFail(const QString& label, Parser&& parser) -> decltype(parser()) {
    try {
        return parser();
    } catch (...) {
        logFailure(label + QStringLiteral(": unexpected response"), std::current_exception());
        throw ApiError(ApiErrorKind::unknown);
    }
}

} // namespace ravolin
