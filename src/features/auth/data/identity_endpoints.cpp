#include "features/auth/data/identity_endpoints.h"

#include "build_settings.h"

namespace ravolin {

namespace {

QString settingOrEnvironment(const char* name, const char* built) {
    const QByteArray fromEnvironment = qgetenv(name);
    return fromEnvironment.isEmpty() ? QString::fromUtf8(built) : QString::fromUtf8(fromEnvironment);
}

} // namespace

IdentityEndpoints IdentityEndpoints::fromBuildSettings() {
    return IdentityEndpoints{
        QUrl(settingOrEnvironment("IDENTITY_ENDPOINT_BASE", build::kIdentityEndpointBase)),
        QUrl(settingOrEnvironment("SECURE_TOKEN_ENDPOINT_BASE", build::kSecureTokenEndpointBase)),
        settingOrEnvironment("IDENTITY_API_KEY", build::kIdentityApiKey),
    };
}

} // namespace ravolin
