#include "core/ui/system_link_launcher.h"

#include <QDesktopServices>

namespace ravolin {

QCoro::Task<bool> SystemLinkLauncher::launch(const QUrl& url, LaunchMode) {
    co_return QDesktopServices::openUrl(url);
}

} // namespace ravolin
