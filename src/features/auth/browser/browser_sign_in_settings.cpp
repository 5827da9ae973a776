#include "features/auth/browser/browser_sign_in_settings.h"

#include "build_settings.h"

namespace ravolin {

namespace {

QString settingOrEnvironment(const char* name, const char* built) {
    const QByteArray fromEnvironment = qgetenv(name);
    return fromEnvironment.isEmpty() ? QString::fromUtf8(built) : QString::fromUtf8(fromEnvironment);
}

} // namespace

bool GoogleSignInSettings::isComplete() const {
    return !clientId.isEmpty() && !clientSecret.isEmpty() && authEndpoint.isValid() && !authEndpoint.isEmpty() &&
           tokenEndpoint.isValid() && !tokenEndpoint.isEmpty();
}

GoogleSignInSettings GoogleSignInSettings::fromBuildSettings() {
    return GoogleSignInSettings{
        settingOrEnvironment("GOOGLE_CLIENT_ID", build::kGoogleClientId),
        settingOrEnvironment("GOOGLE_CLIENT_SECRET", build::kGoogleClientSecret),
        QUrl(settingOrEnvironment("GOOGLE_AUTH_ENDPOINT", build::kGoogleAuthEndpoint)),
        QUrl(settingOrEnvironment("GOOGLE_TOKEN_ENDPOINT", build::kGoogleTokenEndpoint)),
    };
}

bool AppleSignInSettings::isComplete() const {
    return !serviceId.isEmpty() && redirectUrl.isValid() && !redirectUrl.isEmpty() && authEndpoint.isValid() &&
           !authEndpoint.isEmpty();
}

AppleSignInSettings AppleSignInSettings::fromBuildSettings() {
    return AppleSignInSettings{
        settingOrEnvironment("APPLE_SERVICE_ID", build::kAppleServiceId),
        QUrl(settingOrEnvironment("APPLE_REDIRECT_URL", build::kAppleRedirectUrl)),
        QUrl(settingOrEnvironment("APPLE_AUTH_ENDPOINT", build::kAppleAuthEndpoint)),
    };
}

} // namespace ravolin
