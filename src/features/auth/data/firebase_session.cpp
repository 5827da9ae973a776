/*
 * Reads the identity service's JSON answers into plain structs. Each factory starts from the
 * parsed object and either returns a filled struct or throws FirebaseRestException. Tokens go
 * through requiredText() and are mandatory, while missing or mistyped optional values fall back to
 * empty or false.
 */
#include "features/auth/data/firebase_session.h"

#include "features/auth/data/firebase_rest_exception.h"

#include <QJsonArray>

namespace ravolin {

namespace {

// A missing key yields an undefined value, so missing, mistyped and empty texts fail alike.
QString requiredText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isString() || value.toString().isEmpty()) {
        throw FirebaseRestException(QStringLiteral("BAD_RESPONSE"));
    }
    return value.toString();
}

// The text "true" or the number 1 gives false, so an odd answer leaves the e-mail unverified.
bool isExactlyTrue(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}

} // namespace

FirebaseSession FirebaseSession::fromSignInResponse(const QJsonObject& json) {
    FirebaseSession session;
    session.idToken = requiredText(json, QStringLiteral("idToken"));
    session.refreshToken = requiredText(json, QStringLiteral("refreshToken"));
    const QJsonValue email = json.value(QStringLiteral("email"));
    session.email = email.isString() ? email.toString() : QString();
    session.emailVerified = isExactlyTrue(json.value(QStringLiteral("emailVerified")));
    return session;
}

FirebaseLookup FirebaseLookup::fromLookupResponse(const QJsonObject& json) {
    const QJsonValue users = json.value(QStringLiteral("users"));
    // The emptiness test must come before first(), which needs a non-empty array.
    if (!users.isArray() || users.toArray().isEmpty() || !users.toArray().first().isObject()) {
        throw FirebaseRestException(QStringLiteral("USER_NOT_FOUND"));
    }
    const QJsonObject user = users.toArray().first().toObject();
    FirebaseLookup lookup;
    lookup.emailVerified = isExactlyTrue(user.value(QStringLiteral("emailVerified")));
    const QJsonValue providers = user.value(QStringLiteral("providerUserInfo"));
    if (providers.isArray()) {
        for (const QJsonValue& provider : providers.toArray()) {
            // toObject() on a non-object gives an empty object, so odd entries are skipped: ["x",
            // {"providerId": "password"}] yields just "password".
            const QJsonValue id = provider.toObject().value(QStringLiteral("providerId"));
            if (provider.isObject() && id.isString()) {
                lookup.providerIds.append(id.toString());
            }
        }
    }
    return lookup;
}

FirebaseTokens FirebaseTokens::fromRefreshResponse(const QJsonObject& json) {
    return FirebaseTokens{requiredText(json, QStringLiteral("id_token")), requiredText(json, QStringLiteral("refresh_token"))};
}

} // namespace ravolin
