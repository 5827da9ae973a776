#pragma once

#include "server/router.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

namespace ravolin::testbackend {

class IdentityStore;

// What the fake authorisation servers answer the next authorisations with: the account
// the user picks on the consent page, or the error of a consent page left without one.
struct OAuthConsent {
    // The provider's user id.
    QString subject;
    QString email;
    bool emailVerified = true;
    // Google puts the whole name in its token; Apple sends the parts in its "user" field.
    QString firstName;
    QString lastName;
    // When set, the authorisation fails with this OAuth error ("access_denied",
    // "user_cancelled_authorize") instead.
    QString error;
};

// Fake Google and Apple authorisation servers, so that the browser sign-in runs whole in
// tests, where the test plays the browser; and the stand-in of the product's Apple
// redirect page, which sends the browser on to the app's loopback listener.
//   GET  /oauth/google/o/oauth2/v2/auth   consent: 302 to redirect_uri with code and state (or error and state)
//   POST /oauth/google/token              form: code, client_id, client_secret, redirect_uri, grant_type, code_verifier
//                                         -> {access_token, id_token, expires_in, token_type, scope}
//   GET  /oauth/apple/auth/authorize      consent: a page that posts state, code, id_token, user (or error) to redirect_uri
//   POST /auth/apple/callback             form from Apple: 303 to http://127.0.0.1:<port from state>/ with the fields as query
// The ID tokens are the identity emulator's external tokens; Apple's carries the nonce
// of the authorisation request.
//
// Control for scripts (tests in the same process use setConsent):
//   POST /_control/oauth/consent {provider: "google" | "apple", subject, email, emailVerified?, firstName?, lastName?, error?}
class OAuthArea {
public:
    // The clients the fake servers know; the app's settings in tests and in the local run.
    static inline const QString kGoogleClientId = QStringLiteral("ravolin-desktop.test.apps.example");
    static inline const QString kGoogleClientSecret = QStringLiteral("TESTSX-0123456789abcdefghijklmnopqr");
    static inline const QString kAppleServiceId = QStringLiteral("test.ravolin.signin");

    explicit OAuthArea(IdentityStore& identities);

    // baseUrl: the backend's own address, where the Apple redirect page lives.
    void addRoutes(Router& router, std::function<QUrl()> baseUrl);

    // The consent of the next authorisations of provider ("google" or "apple").
    void setConsent(const QString& provider, OAuthConsent consent);

private:
    struct GoogleGrant {
        QString redirectUri;
        QString codeChallenge;
        OAuthConsent consent;
    };

    BackendResponse googleAuthorize(const BackendRequest& request);
    BackendResponse googleToken(const BackendRequest& request);
    BackendResponse appleAuthorize(const BackendRequest& request);
    BackendResponse appleCallback(const BackendRequest& request);
    QUrl appleRedirectUrl() const;

    IdentityStore& m_identities;
    std::function<QUrl()> m_baseUrl;
    OAuthConsent m_googleConsent;
    OAuthConsent m_appleConsent;
    // Codes handed out and not yet exchanged.
    QHash<QString, GoogleGrant> m_googleGrants;
};

} // namespace ravolin::testbackend
