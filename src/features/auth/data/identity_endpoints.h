#pragma once

#include "core/state/provider.h"

#include <QString>
#include <QUrl>

namespace ravolin {

// Where the identity REST service lives and the project key it wants. The local run
// and the tests point these at the test backend's identity emulator.
struct IdentityEndpoints {
    // Base of the accounts calls ("/v1/accounts:<method>" is appended).
    QUrl identityBase;
    // Base of the ID-token refresh ("/v1/token" is appended).
    QUrl secureTokenBase;
    // The identity project's API key, sent as the "key" query parameter; never logged.
    QString apiKey;

    // The build settings, each replaced by the environment variable of the same name
    // when that is set (IDENTITY_ENDPOINT_BASE, SECURE_TOKEN_ENDPOINT_BASE, IDENTITY_API_KEY).
    static IdentityEndpoints fromBuildSettings();
};

inline const Provider<IdentityEndpoints> identityEndpointsProvider{[](Ref&) { return IdentityEndpoints::fromBuildSettings(); },
                                                                   "identityEndpointsProvider"};

} // namespace ravolin
