#include "app/app_platform.h"

namespace ravolin {

QString toString(AppPlatform platform) {
    switch (platform) {
    case AppPlatform::mobile:
        return QStringLiteral("AppPlatform.mobile");
    case AppPlatform::desktop:
        return QStringLiteral("AppPlatform.desktop");
    case AppPlatform::web:
        return QStringLiteral("AppPlatform.web");
    }
    return {};
}

} // namespace ravolin
