#pragma once

#include "core/util/error.h"

namespace ravolin {

// A received file whose name is blocked (a program, script or web page): it is neither
// downloaded nor opened.
class BlockedFileError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("BlockedFileError"); }
};

// A download that did not have the length its message gives; nothing was stored.
class DownloadSizeMismatch : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("DownloadSizeMismatch"); }
};

} // namespace ravolin
