#pragma once

#include "app/router/route.h"
#include "features/people/ui/profile_tab.h"

#include <QString>
#include <optional>

namespace ravolin {

// A whole-number query parameter; none when it is missing or not a whole number.
std::optional<qint64> optionalIntParameter(const RouteState& state, const QString& name);
// Same, with fallback in place of none.
qint64 intParameter(const RouteState& state, const QString& name, qint64 fallback);
// The tab whose name is exactly the parameter's text ("posts", "media", "about"), else none.
std::optional<ProfileTab> profileTabParameter(const RouteState& state, const QString& name);

} // namespace ravolin
