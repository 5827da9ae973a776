#pragma once

#include "core/util/error.h"

namespace ravolin {

// A browser sign-in that cannot go on: its settings are missing, the loopback port
// cannot be opened, or the provider's token answer holds no ID token.
class BrowserSignInError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("BrowserSignInError"); }
};

} // namespace ravolin
