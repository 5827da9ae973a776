/*
 * Picks the language, asks for the address in it, launches it and reports a failure in a snack
 * bar. The launch runs in a coroutine of its own that turns an exception into false.
 */
#include "core/ui/open_external_link.h"

#include "core/async/object_lifetime.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/snack_bar_host.h"
#include "core/util/log.h"

namespace ravolin {

namespace {

// Logged here, so that a failure is logged also when the screen has gone meanwhile.
QCoro::Task<bool> launchLogged(std::shared_ptr<LinkLauncher> launcher, QUrl address) {
    try {
        // Awaited inside the try, so that a failure during the launch is caught too.
        co_return co_await launcher->launch(address, LaunchMode::externalApplication);
    } catch (...) {
        logFailure(QStringLiteral("link not opened"), std::current_exception());
    }
    co_return false;
}

} // namespace

QCoro::Task<> openExternalLink(QWidget* context, std::shared_ptr<LinkLauncher> launcher,
                               std::function<QUrl(const QString& languageCode)> pageUrl) {
    const AppLocalizations& texts = appLocalizationsOf(context);
    const QString failedText = isMongolian(texts) ? QStringLiteral("Холбоосыг нээж чадсангүй")
                                                  : QStringLiteral("Couldn't open the link");
    const QUrl address = pageUrl(texts.localeName());
    // The guard keeps the lines below from using context once it has gone.
    const bool opened = co_await lifetimeOf(context).guard(launchLogged(std::move(launcher), address));
    if (!opened) {
        showSnackText(context, failedText);
    }
}

} // namespace ravolin
