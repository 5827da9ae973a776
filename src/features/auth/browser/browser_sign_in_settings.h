#pragma once

#include <QString>
#include <QUrl>

namespace ravolin {

// Google's OAuth client of the desktop app and the endpoints it talks to. The local run
// and the tests point the endpoints at the test backend's authorisation server.
struct GoogleSignInSettings {
    // The OAuth client identifier.
    QString clientId;
    // The desktop client's secret; sent only to the token endpoint, never logged.
    QString clientSecret;
    // The authorisation page the browser opens.
    QUrl authEndpoint;
    // Where the code and verifier are exchanged for the ID token.
    QUrl tokenEndpoint;

    bool isComplete() const;

    // The build settings, each replaced by the environment variable of the same name
    // when that is set (GOOGLE_CLIENT_ID, GOOGLE_CLIENT_SECRET, GOOGLE_AUTH_ENDPOINT,
    // GOOGLE_TOKEN_ENDPOINT).
    static GoogleSignInSettings fromBuildSettings();
};

// The app's Sign in with Apple service and its pages.
struct AppleSignInSettings {
    // The service identifier, Apple's client_id.
    QString serviceId;
    // The page on the product's web host that Apple posts its answer to; it sends the
    // browser on to the app's loopback listener.
    QUrl redirectUrl;
    // The authorisation page the browser opens.
    QUrl authEndpoint;

    bool isComplete() const;

    // The build settings, each replaced by the environment variable of the same name
    // when that is set (APPLE_SERVICE_ID, APPLE_REDIRECT_URL, APPLE_AUTH_ENDPOINT).
    static AppleSignInSettings fromBuildSettings();
};

} // namespace ravolin
