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

// Text that a server, a peer or a local process chose (an error code, a message, a
// redirect's "error"), made fit for a log line: at most kMaxLoggedTextLength characters,
// every control, format or line-breaking character replaced by "?", so that it can
// neither flood the log nor forge or hide lines in it.
QString loggableText(const QString& text);

// Longest outside text a log line takes.
inline constexpr qsizetype kMaxLoggedTextLength = 100;

} // namespace ravolin
