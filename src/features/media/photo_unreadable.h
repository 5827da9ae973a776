#pragma once

#include "core/util/error.h"

namespace ravolin {

// A photo that cannot be decoded, re-encoded or measured.
class ImageUnreadable : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("ImageUnreadable"); }
};

// The name the app's error texts know it by.
using PhotoUnreadable = ImageUnreadable;

} // namespace ravolin
