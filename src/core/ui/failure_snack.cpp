/*
 * Awaits an action, queues a message in the snack bar host if it failed, and returns whether it
 * succeeded.
 */
#include "core/ui/failure_snack.h"

#include "core/async/object_lifetime.h"
#include "core/async/outcome_of.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/snack_bar_host.h"

namespace ravolin {

QCoro::Task<bool> runTellingFailure(QWidget* context, std::function<QCoro::Task<>()> action) {
    // Taken now: context may go while the action runs.
    const std::shared_ptr<const AppLocalizations> texts = appLocalizationsDelegate.load(appLocalizationsOf(context).localeName());
    SnackBarHost* host = SnackBarHost::find(context);
    // With no host the action still runs and its result still counts, only no message is shown.
    if (!host) {
        co_return !(co_await outcomeOf(std::move(action))).failure;
    }
    const std::exception_ptr failure = (co_await lifetimeOf(host).guard(outcomeOf(std::move(action)))).failure;
    if (!failure) {
        co_return true;
    }
    // A failure without a text shows nothing, yet the result is still false.
    if (const std::optional<QString> text = errorMessage(*texts, failure)) {
        host->enqueue(*text);
    }
    co_return false;
}

} // namespace ravolin
