// Feeds arbitrary bytes, as the body of an answer, to the readers of the backend's token
// pair and account and of the identity service's sign-in, lookup and refresh answers.
// Beyond "no crash, leak or undefined behaviour": a reader fails only with its own
// failure type, and an account written for the cache reads back as the same account.

#include "fuzz_property.h"
#include "core/json/json_writer.h"
#include "core/util/error.h"
#include "features/auth/data/firebase_rest_exception.h"
#include "features/auth/data/firebase_session.h"
#include "core/net/session.h"
#include "features/auth/data/user_account.h"

#include <QJsonDocument>
#include <cstdint>
#include <optional>

using namespace ravolin;
using ravolin::fuzz::attempt;
using ravolin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return 0;
    }
    const QJsonObject object = document.object();

    if (const auto session = attempt<FormatError>([&] { return Session::fromJson(object); })) {
        require(session->toString() == QStringLiteral("Session(userId: %1)").arg(session->userId()),
                "a session's text form holds no token");
    }
    if (const auto account = attempt<FormatError>([&] { return UserAccount::fromJson(object); })) {
        const QString written = jsonText(*account);
        const QJsonDocument again = QJsonDocument::fromJson(written.toUtf8());
        require(again.isObject(), "a written account is a JSON object");
        const auto back = attempt<FormatError>([&] { return UserAccount::fromJson(again.object()); });
        require(back.has_value(), "a written account reads back");
        require(jsonText(*back) == written, "a written account reads back as the same account");
    }
    attempt<FirebaseRestException>([&] { return FirebaseSession::fromSignInResponse(object); });
    attempt<FirebaseRestException>([&] { return FirebaseLookup::fromLookupResponse(object); });
    attempt<FirebaseRestException>([&] { return FirebaseTokens::fromRefreshResponse(object); });
    return 0;
}
