#pragma once

#include "core/l10n/app_localizations.h"
#include "core/l10n/failure_texts.h"
#include "core/net/account_closed.h"

#include <QString>
#include <exception>
#include <optional>

namespace ravolin {

// How a screen shows a caught failure, in the language of texts: an API error by its
// kind, code and status, a failure of a type a feature added to FailureTexts by that
// entry, and a generic text for anything else. A cancelled action shows nothing.
FailureText describeFailure(const AppLocalizations& texts, const std::exception_ptr& failure);

// The text of describeFailure.
std::optional<QString> errorMessage(const AppLocalizations& texts, const std::exception_ptr& failure);

// Texts that several kinds of failure share.
QString networkErrorText(const AppLocalizations& texts);
QString tooManyAttemptsText(const AppLocalizations& texts);
QString genericErrorText(const AppLocalizations& texts);
// The notice of an account the server closed, with the support address.
QString accountClosedText(const AppLocalizations& texts, AccountClosed reason);

} // namespace ravolin
