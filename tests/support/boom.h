#pragma once

#include "core/util/error.h"

namespace ravolin::test {

// A failure of the app's own kind that tests throw on purpose; its type name is "Boom".
class Boom : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("Boom"); }
};

} // namespace ravolin::test
