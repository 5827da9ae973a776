#include "app/app_main.h"

#include "app/app_platform.h"
#include "app/start_up.h"
#include "core/util/error.h"

namespace ravolin {

QCoro::Task<> main(AppHost& host) {
    switch (kAppPlatform) {
    case AppPlatform::mobile:
        co_await startMobileApp(host);
        co_return;
    case AppPlatform::desktop:
        co_await startDesktopApp(host);
        co_return;
    case AppPlatform::web:
        break;
    }
    throw UnsupportedError(QStringLiteral("The web app is not built yet"));
}

} // namespace ravolin
