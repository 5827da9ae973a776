#pragma once

#include <QString>
#include <optional>

namespace ravolin {

class AppLocalizations;

// The validator of e-mail fields: the error text for value (trimmed; none counts as
// empty), or none when it looks like an address (something, "@", something, ".",
// something, without blanks or a second "@").
std::optional<QString> validateEmail(const AppLocalizations& texts, const std::optional<QString>& value);

} // namespace ravolin
