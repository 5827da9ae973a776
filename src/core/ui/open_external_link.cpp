#include "core/ui/open_external_link.h"

#include "core/l10n/localizations_scope.h"
#include "core/ui/snack_bar_host.h"
#include "core/util/log.h"

namespace ravolin {

QCoro::Task<> openExternalLink(QPointer<QWidget> context, std::shared_ptr<LinkLauncher> launcher,
                               std::function<QUrl(const QString& languageCode)> pageUrl) {
    if (!context) {
        co_return;
    }
    const AppLocalizations& texts = appLocalizationsOf(context);
    const QString failedText = isMongolian(texts) ? QStringLiteral("Холбоосыг нээж чадсангүй")
                                                  : QStringLiteral("Couldn't open the link");
    const QUrl address = pageUrl(texts.localeName());
    bool opened = false;
    try {
        opened = co_await launcher->launch(address, LaunchMode::externalApplication);
    } catch (...) {
        logFailure(QStringLiteral("link not opened"), std::current_exception());
    }
    if (!opened) {
        showSnackText(context, failedText);
    }
}

} // namespace ravolin
