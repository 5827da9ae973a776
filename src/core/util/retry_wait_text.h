#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace ravolin {

class AppLocalizations;

// "in about N minutes" (or hours from an hour on) for a wait, rounded up, at least one
// minute; none when there is no wait.
std::optional<QString> retryWaitText(const AppLocalizations& texts, std::optional<std::chrono::milliseconds> wait);

} // namespace ravolin
