#pragma once

#include "core/l10n/app_localizations.h"

#include <QString>
#include <exception>
#include <optional>

namespace ravolin {

// The text shown when a received file cannot be downloaded or opened: its own text for
// a blocked name, else the app's error text (none for a cancelled request).
std::optional<QString> openFileErrorText(const AppLocalizations& texts, const std::exception_ptr& error);

} // namespace ravolin
