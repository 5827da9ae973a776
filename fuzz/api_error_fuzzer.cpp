// Feeds arbitrary bytes to what turns a failed answer into an error: the first line is a
// "retry-after" header value, the first byte a status, the rest the body. Beyond "no
// crash, leak or undefined behaviour": a retry-after is capped at 300 s and never more
// than its uncapped form; an error keeps the answer's status; the
// identity service's code is one word.

#include "fuzz_property.h"
#include "core/net/api_error.h"
#include "core/net/http_failure.h"
#include "features/auth/data/firebase_rest_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

using namespace ravolin;
using ravolin::fuzz::require;
using namespace std::chrono_literals;

namespace {

QJsonValue decoded(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray()) {
        return document.array();
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray header = lineEnd < 0 ? input : input.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);

    // Header values are bytes; the error reads them as Latin-1.
    const auto capped = parseRetryAfter(QString::fromLatin1(header));
    const auto uncapped = parseRetryAfter(QString::fromLatin1(header), std::nullopt);
    // (A number too long for any clock has a capped wait only.)
    require(!uncapped || capped, "a wait that reads uncapped reads capped too");
    if (capped) {
        require(*capped >= 0s && *capped <= 300s, "a capped wait lies within 0 to 300 s");
        require(!uncapped || *capped <= *uncapped, "the cap only shortens a wait");
    }

    HttpResponse response;
    response.status = 300 + (input.isEmpty() ? 0 : static_cast<unsigned char>(input.front()) % 300);
    response.headers.append({QByteArrayLiteral("Retry-After"), header});
    response.body = body;
    response.data = decoded(body);
    const HttpFailure failure(HttpFailureType::badResponse, response);
    const ApiError error = ApiError::fromHttpFailure(failure);
    require(error.kind() == ApiErrorKind::http && error.status() == response.status, "an error keeps the answer's status");
    require(error.retryAfter() == capped, "the error's wait is the header's");
    require(!error.toString().isEmpty(), "an error has a text form");

    const QString code = identityFailureCode(failure);
    require(!code.contains(QLatin1Char(' ')) && !code.contains(QLatin1Char(':')), "an identity code is one word");
    return 0;
}
