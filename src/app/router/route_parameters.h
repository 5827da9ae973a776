#pragma once

#include "app/router/route.h"

#include <QString>
#include <optional>

namespace ravolin {

// The tab a profile opens on.
enum class ProfileTab { posts, media, about };

// "ProfileTab." followed by the value's name.
QString toString(ProfileTab tab);

// A whole-number query parameter; none when it is missing or not a whole number.
std::optional<qint64> optionalIntParameter(const RouteState& state, const QString& name);
// Same, with fallback in place of none.
qint64 intParameter(const RouteState& state, const QString& name, qint64 fallback);
// The tab whose name is exactly the parameter's text ("posts", "media", "about"), else none.
std::optional<ProfileTab> profileTabParameter(const RouteState& state, const QString& name);

} // namespace ravolin
