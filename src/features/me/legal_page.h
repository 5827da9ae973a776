#pragma once

#include "core/state/provider.h"
#include "core/ui/open_external_link.h"
#include "features/auth/browser/system_link_launcher.h"

#include <QUrl>
#include <memory>

namespace ravolin {

// The app's legal pages on the product's web host.
enum class LegalPage { terms, privacy };

// "LegalPage.terms" / "LegalPage.privacy".
QString toString(LegalPage page);

// The page's address: "/legal/" + its name on the web host, in Mongolian for the
// language code "mn" and in English otherwise.
QUrl legalPageUrl(LegalPage page, const QString& languageCode);

// Opens the legal pages with the desktop's default handler.
inline const Provider<std::shared_ptr<LinkLauncher>> linkLauncherProvider{
    [](Ref&) { return std::static_pointer_cast<LinkLauncher>(std::make_shared<SystemLinkLauncher>()); },
    "linkLauncherProvider"};

} // namespace ravolin
