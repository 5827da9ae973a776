#pragma once

#include "core/util/error.h"

#include <QString>

namespace ravolin {

class FolderError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("FolderError"); }
};

// The platform's well-known folders for this app; each fails with a FolderError when
// the platform has none.
QString applicationSupportFolder();
QString cacheFolder();
QString temporaryFolder();
QString downloadsFolder();

} // namespace ravolin
