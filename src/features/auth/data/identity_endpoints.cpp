/*
 * Builds the endpoints from three settings; the two base addresses are also resolved with the
 * release-build flag, which the API key lookup does not take.
 */
#include "features/auth/data/identity_endpoints.h"

#include "build_settings.h"
#include "core/util/build_setting.h"

namespace ravolin {

IdentityEndpoints IdentityEndpoints::fromBuildSettings() {
    return IdentityEndpoints{
        QUrl(endpointSetting("IDENTITY_ENDPOINT_BASE", build::kIdentityEndpointBase, build::kReleaseBuild)),
        QUrl(endpointSetting("SECURE_TOKEN_ENDPOINT_BASE", build::kSecureTokenEndpointBase, build::kReleaseBuild)),
        buildSetting("IDENTITY_API_KEY", build::kIdentityApiKey),
    };
}

} // namespace ravolin
