#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace ravolin {

// The identity of a sign-in attempt as the identity service gave it. Held in memory
// only and never written to a log: it carries the identity's tokens.
struct FirebaseSession {
    QString idToken;
    QString refreshToken;
    // Empty when the service gave none.
    QString email;
    bool emailVerified = false;

    // "idToken" and "refreshToken" must be non-empty texts (else FirebaseRestException
    // "BAD_RESPONSE"); "emailVerified" counts only when it is the JSON value true.
    static FirebaseSession fromSignInResponse(const QJsonObject& json);
};

// What an account lookup tells about the identity.
struct FirebaseLookup {
    bool emailVerified = false;
    // The sign-in provider ids ("password", "google.com", ...), in the service's order.
    QStringList providerIds;

    // Fails with "USER_NOT_FOUND" unless "users" holds an object first.
    static FirebaseLookup fromLookupResponse(const QJsonObject& json);
};

// A renewed pair of identity tokens.
struct FirebaseTokens {
    QString idToken;
    QString refreshToken;

    // "id_token" and "refresh_token" must be non-empty texts.
    static FirebaseTokens fromRefreshResponse(const QJsonObject& json);
};

} // namespace ravolin
