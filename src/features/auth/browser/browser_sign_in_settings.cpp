/*
 * Fills the Google and Apple sign-in settings from build values or the environment and tells
 * whether they are complete. fromBuildSettings() does not check what it reads, so isComplete() has
 * to be asked before a flow uses them.
 */
#include "features/auth/browser/browser_sign_in_settings.h"

#include "build_settings.h"
#include "core/util/build_setting.h"

namespace ravolin {

bool GoogleSignInSettings::isComplete() const {
    // An address that QUrl cannot parse counts as missing.
    return !clientId.isEmpty() && !clientSecret.isEmpty() && authEndpoint.isValid() && !authEndpoint.isEmpty() &&
           tokenEndpoint.isValid() && !tokenEndpoint.isEmpty();
}

GoogleSignInSettings GoogleSignInSettings::fromBuildSettings() {
    // The values are matched to the fields by position, so their order must follow the struct's
    // declaration.
    return GoogleSignInSettings{
        buildSetting("GOOGLE_CLIENT_ID", build::kGoogleClientId),
        buildSetting("GOOGLE_CLIENT_SECRET", build::kGoogleClientSecret),
        QUrl(endpointSetting("GOOGLE_AUTH_ENDPOINT", build::kGoogleAuthEndpoint, build::kReleaseBuild)),
        QUrl(endpointSetting("GOOGLE_TOKEN_ENDPOINT", build::kGoogleTokenEndpoint, build::kReleaseBuild)),
    };
}

bool AppleSignInSettings::isComplete() const {
    return !serviceId.isEmpty() && redirectUrl.isValid() && !redirectUrl.isEmpty() && authEndpoint.isValid() &&
           !authEndpoint.isEmpty();
}

AppleSignInSettings AppleSignInSettings::fromBuildSettings() {
    // Both addresses have the same type, so swapping them would compile and open the redirect page
    // in place of the consent page.
    return AppleSignInSettings{
        buildSetting("APPLE_SERVICE_ID", build::kAppleServiceId),
        QUrl(endpointSetting("APPLE_REDIRECT_URL", build::kAppleRedirectUrl, build::kReleaseBuild)),
        QUrl(endpointSetting("APPLE_AUTH_ENDPOINT", build::kAppleAuthEndpoint, build::kReleaseBuild)),
    };
}

} // namespace ravolin
