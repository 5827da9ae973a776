#pragma once

#include "core/util/export.h"

#include <QString>
#include <exception>

namespace ravolin {

// One line of the app's log. Every background failure is logged through here so
// that tests can capture the log and check what it does (and does not) contain.
RAVOLIN_EXPORT void logLine(const QString& line);

// "<what> (" + the failure's type + ")": the conventional line of a failure that the
// work survives. The failure's content is never written.
RAVOLIN_EXPORT void logFailure(const QString& what, const std::exception_ptr& error);

} // namespace ravolin
