#pragma once

#include "core/util/export.h"

#include <QString>

namespace ravolin {

// A build setting's value: the environment variable of the same name when it is set
// (the local run points the app at its test backend that way), else the built-in value.
RAVOLIN_EXPORT QString buildSetting(const char* name, const char* builtIn);

} // namespace ravolin
