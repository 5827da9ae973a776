#pragma once

#include <QString>
#include <optional>

namespace ravolin {

// A server's error code as it may stand in a log line or an event: letters, digits and
// underscores (anything else becomes "?"), cut short; none gives an empty text.
QString loggableCode(const std::optional<QString>& code);

} // namespace ravolin
