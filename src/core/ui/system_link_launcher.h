#pragma once

#include "core/state/provider.h"
#include "core/ui/open_external_link.h"

#include <memory>

namespace ravolin {

// Opens addresses with the desktop's default handler: a web page in the default browser.
class SystemLinkLauncher final : public LinkLauncher {
public:
    QCoro::Task<bool> launch(const QUrl& url, LaunchMode mode) override;
};

// Opens the legal pages and other web addresses with the desktop's default handler.
inline const Provider<std::shared_ptr<LinkLauncher>> linkLauncherProvider{
    [](Ref&) { return std::static_pointer_cast<LinkLauncher>(std::make_shared<SystemLinkLauncher>()); },
    "linkLauncherProvider"};

} // namespace ravolin
