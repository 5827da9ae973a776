#pragma once

#include "core/ui/open_external_link.h"

namespace ravolin {

// Opens addresses with the desktop's default handler: a web page in the default browser.
class SystemLinkLauncher final : public LinkLauncher {
public:
    QCoro::Task<bool> launch(const QUrl& url, LaunchMode mode) override;
};

} // namespace ravolin
