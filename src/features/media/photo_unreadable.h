#pragma once

#include "core/util/error.h"

namespace ravolin {

// A picked photo that cannot be decoded, compressed or measured.
class PhotoUnreadable : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("PhotoUnreadable"); }
};

} // namespace ravolin
