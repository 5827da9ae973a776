#pragma once

#include "core/util/error.h"

namespace ravolin {

// A JSON text or record that does not read: bad syntax, a missing or mistyped key, a
// time that does not parse. The message names the key, never the value.
class FormatError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("FormatError"); }
};

} // namespace ravolin
