#pragma once

#include <QString>

namespace ravolin {

enum class AppPlatform { mobile, desktop, web };

// The platform this build runs on.
inline constexpr AppPlatform kAppPlatform = AppPlatform::desktop;

QString toString(AppPlatform platform);

} // namespace ravolin
