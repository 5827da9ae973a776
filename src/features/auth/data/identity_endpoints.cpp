#include "features/auth/data/identity_endpoints.h"

#include "build_settings.h"
#include "core/util/build_setting.h"

namespace ravolin {

IdentityEndpoints IdentityEndpoints::fromBuildSettings() {
    return IdentityEndpoints{
        QUrl(buildSetting("IDENTITY_ENDPOINT_BASE", build::kIdentityEndpointBase)),
        QUrl(buildSetting("SECURE_TOKEN_ENDPOINT_BASE", build::kSecureTokenEndpointBase)),
        buildSetting("IDENTITY_API_KEY", build::kIdentityApiKey),
    };
}

} // namespace ravolin
