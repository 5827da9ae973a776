#pragma once

#include "core/l10n/app_localizations.h"

#include <QString>
#include <exception>
#include <optional>

namespace ravolin {

// The text a user sees for a caught failure, in the language of texts: a sign-in
// failure by its code, an API error by its kind, code and status, an unreadable photo,
// and a generic text for anything else. None for a cancelled action, which shows nothing.
std::optional<QString> errorMessage(const AppLocalizations& texts, const std::exception_ptr& failure);

} // namespace ravolin
