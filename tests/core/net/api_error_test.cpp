/*
 * Checks how transport failures and error answers become an ApiError, and what that error says as
 * text. Most tests are tables run through fromHttpFailure or parseRetryAfter, with each case named
 * in the failure output. badResponse builds the failed answers that feed the HTTP cases, and the
 * last test covers decodeOrFail, which turns a parser's exception into an ApiError and a log line.
 * Nothing here touches the network.
 */
#include "core/net/api_error.h"
#include "core/net/http_failure.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

// Builds a failed answer by hand. The parsed data is set only when the body is a JSON object; for
// an array, broken JSON or an empty body it stays at its default, while the raw bytes are kept in
// each case.
HttpFailure badResponse(int status, const QByteArray& body, HttpHeaders headers = {}) {
    HttpResponse response;
    response.status = status;
    response.headers = std::move(headers);
    response.body = body;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        response.data = document.object();
    }
    return HttpFailure(HttpFailureType::badResponse, response);
}

} // namespace

TEST(ApiError, TransportFailuresMapToTheirKinds) {
    // Timeouts and connection errors count as network. A bad certificate does not: it maps to
    // unknown, like a failure without a known cause.
    const std::pair<HttpFailureType, ApiErrorKind> cases[] = {
        {HttpFailureType::connectionTimeout, ApiErrorKind::network}, {HttpFailureType::sendTimeout, ApiErrorKind::network},
        {HttpFailureType::receiveTimeout, ApiErrorKind::network},    {HttpFailureType::connectionError, ApiErrorKind::network},
        {HttpFailureType::badCertificate, ApiErrorKind::unknown},    {HttpFailureType::cancelled, ApiErrorKind::cancelled},
        {HttpFailureType::unknown, ApiErrorKind::unknown},
    };
    for (const auto& [type, kind] : cases) {
        const ApiError error = ApiError::fromHttpFailure(HttpFailure(type));
        EXPECT_EQ(error.kind(), kind) << toString(type).toStdString();
        // Tests the presence of the optionals, not their values, so a single field that was filled
        // in fails the check.
        EXPECT_FALSE(error.status() || error.code() || error.message() || error.retryAfter() || error.retryAfterUncapped())
            << toString(type).toStdString();
    }
}

TEST(ApiError, ABadResponseCarriesStatusCodeMessageAndRetryAfter) {
    const ApiError limited = ApiError::fromHttpFailure(
        badResponse(429, R"({"error": {"code": "RATE_LIMITED", "message": "Slow down"}, "other": 1})", {{"Retry-After", "7"}}));
    EXPECT_EQ(limited.kind(), ApiErrorKind::http);
    EXPECT_EQ(limited.status(), 429);
    EXPECT_EQ(limited.code(), QStringLiteral("RATE_LIMITED"));
    EXPECT_EQ(limited.message(), QStringLiteral("Slow down"));
    EXPECT_EQ(limited.retryAfter(), 7s);
    EXPECT_EQ(limited.retryAfterUncapped(), 7s);

    // The header name is in lower case here and capitalised above, and both are found. 900 s is
    // cut to the 300 s cap, while the uncapped value keeps what the server asked for.
    const ApiError long_wait = ApiError::fromHttpFailure(badResponse(503, "{}", {{"retry-after", "900"}}));
    EXPECT_EQ(long_wait.retryAfter(), 300s);
    EXPECT_EQ(long_wait.retryAfterUncapped(), 900s);
}

TEST(ApiError, ErrorBodiesThatDoNotFitLeaveCodeAndMessageAbsent) {
    // In turn: fields of the wrong type, an error that is a string, a code outside the error
    // object, an array at the top, text that is not JSON, and nothing at all. Each must leave the
    // fields absent without throwing or losing the status.
    const QByteArray bodies[] = {
        R"({"error": {"code": 12, "message": ["x"]}})",
        R"({"error": "RATE_LIMITED"})",
        R"({"code": "RATE_LIMITED"})",
        R"([{"error": {"code": "X"}}])",
        "<html>Bad gateway</html>",
        "",
    };
    for (const QByteArray& body : bodies) {
        const ApiError error = ApiError::fromHttpFailure(badResponse(502, body));
        EXPECT_EQ(error.kind(), ApiErrorKind::http) << body.constData();
        EXPECT_EQ(error.status(), 502) << body.constData();
        EXPECT_FALSE(error.code()) << body.constData();
        EXPECT_FALSE(error.message()) << body.constData();
    }
}

TEST(ParseRetryAfter, ReadsWholeSecondsOnly) {
    struct Case {
        std::optional<QString> header;
        std::optional<std::chrono::seconds> capped;
        std::optional<std::chrono::seconds> uncapped;
    };
    // Spaces around the digits are ignored, but any sign, fraction or date gives no value, and "0"
    // is a real zero, not an absence. The long run of digits is too large to hold: with a cap it
    // is certainly above it and gives 300 s, without one there is no number to answer.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("7"), 7s, 7s},
        {QStringLiteral("  20 "), 20s, 20s},
        {QStringLiteral("0"), 0s, 0s},
        {QStringLiteral("300"), 300s, 300s},
        {QStringLiteral("900"), 300s, 900s},
        {QStringLiteral("abc"), std::nullopt, std::nullopt},
        {QStringLiteral("-5"), std::nullopt, std::nullopt},
        {QStringLiteral("+5"), std::nullopt, std::nullopt},
        {QStringLiteral("1.5"), std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt, std::nullopt},
        {QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT"), std::nullopt, std::nullopt},
        {QStringLiteral("99999999999999999999999"), 300s, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string label = c.header ? c.header->toStdString() : "(none)";
        EXPECT_EQ(parseRetryAfter(c.header), c.capped) << label;
        // Passing nullopt as the second argument lifts the cap; leaving it out applies the 300 s
        // default.
        EXPECT_EQ(parseRetryAfter(c.header, std::nullopt), c.uncapped) << label;
    }
}

TEST(ApiError, TextFormsNameKindStatusAndCode) {
    // The order is kind, status, code, and an absent status or code is written as null.
    EXPECT_EQ(ApiError(ApiErrorKind::http, 404, QStringLiteral("POST_NOT_FOUND")).toString(),
              QStringLiteral("ApiError(ApiErrorKind.http, 404, POST_NOT_FOUND)"));
    EXPECT_EQ(ApiError(ApiErrorKind::cancelled).toString(), QStringLiteral("ApiError(ApiErrorKind.cancelled, null, null)"));
    EXPECT_EQ(ApiError::invalidRefreshToken().toString(), QStringLiteral("ApiError(ApiErrorKind.http, 401, INVALID_REFRESH_TOKEN)"));
    EXPECT_EQ(toString(ApiErrorKind::network), QStringLiteral("ApiErrorKind.network"));
    EXPECT_EQ(toString(ApiErrorKind::unknown), QStringLiteral("ApiErrorKind.unknown"));
    // The server's message is data, not part of the text form.
    EXPECT_EQ(ApiError(ApiErrorKind::http, 400, QStringLiteral("BAD"), QStringLiteral("secret detail")).toString(),
              QStringLiteral("ApiError(ApiErrorKind.http, 400, BAD)"));
    // what() has to give the same text as toString(), so a handler that knows only std::exception
    // still logs the kind.
    EXPECT_STREQ(ApiError(ApiErrorKind::network).what(), "ApiError(ApiErrorKind.network, null, null)");
}

TEST(DecodeOrFail, AFailingParserBecomesAnUnknownErrorAndOneLogLine) {
    test::LogCapture log;
    // A parser that succeeds has its value passed through and logs nothing; the log check at the
    // end covers this call too.
    EXPECT_EQ(decodeOrFail(QStringLiteral("chats"), [] { return 42; }), 42);
    try {
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void, which does not fit a parser's result.
        decodeOrFail(QStringLiteral("chats"), []() -> int { throw FormatError(QStringLiteral("rooms missing")); });
        FAIL() << "no failure";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::unknown);
        EXPECT_FALSE(error.status());
    }
    // The line holds the label and the exception's type but not its message, so "rooms missing"
    // stays out of the log.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("chats: unexpected response (FormatError)")});
}
