#include "features/auth/ui/restore_failed_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/app_icon.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Size of the cloud icon.
constexpr int kIconSize = 48;
// Widest the column grows, and the gaps inside it.
constexpr int kColumnWidth = 420;
constexpr int kGap = 16;

AuthFailure outcomeOf(const SessionState& state) {
    const auto* failed = std::get_if<RestoreFailed>(&state);
    return failed ? failed->failure : AuthFailure(AuthFailureCode::network);
}

// Restores once more and fails with the new state's failure, so that failing again goes
// through the guard, for its log and its countdown. A free coroutine: it keeps its
// arguments in its own frame, not in a lambda's. The controller is there when its restore
// ends: a controller that goes ends the restore with LifetimeEnded.
QCoro::Task<> restoreOrFail(SessionController& controller) {
    co_await controller.restore();
    if (const auto* failed = std::get_if<RestoreFailed>(&controller.state())) {
        throw failed->failure;
    }
}

} // namespace

RestoreFailedScreen::RestoreFailedScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("RestoreFailedScreen"));
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnWidth);
    m_message = new ThemedText(QString(), TextTheme::app().bodyLarge, PaletteRole::textPrimary, column);
    m_message->setObjectName(QStringLiteral("restoreMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    // The callbacks below belong to the screen's own controls, which go with it.
    m_retry = new PrimaryActionButton(
        QString(), [this] { detach(retry(), QStringLiteral("restore retry failed")); }, QStringLiteral("retry"), std::nullopt, column);
    m_signInAgain =
        makeTextButton(QStringLiteral("signInAgain"), [this] { detach(signInAgain(), QStringLiteral("sign in again failed")); }, column);
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(24, 24, 24, 24);
    inner->setSpacing(kGap);
    inner->addWidget(new AppIconView(AppIcon::cloudOff, kIconSize, PaletteRole::textSecondary, column), 0, Qt::AlignHCenter);
    inner->addWidget(m_message);
    inner->addWidget(m_retry);
    inner->addWidget(m_signInAgain, 0, Qt::AlignHCenter);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    const AuthFailure failure = outcomeOf(container().read(sessionControllerProvider));
    if (std::holds_alternative<RestoreFailed>(container().read(sessionControllerProvider)) && failure.retryAfter()) {
        m_guard->cooldown().start(*failure.retryAfter());
    }
    rebuildNow();
}

RestoreFailedScreen::~RestoreFailedScreen() {
    m_guard->dispose();
}

bool RestoreFailedScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void RestoreFailedScreen::rebuild() {
    const SessionState& state = watch(sessionControllerProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const std::optional<QString> text =
        errorMessage(appLocalizationsOf(this), std::make_exception_ptr(outcomeOf(state)));
    m_message->setText(text.value_or(localizedText(this, QStringLiteral("Something went wrong. Please try again."),
                                                   QStringLiteral("Алдаа гарлаа. Дахин оролдоно уу"))));
    m_retry->setLabel(localizedText(this, QStringLiteral("Try again"), QStringLiteral("Дахин оролдох")));
    m_retry->setActionEnabled(!m_leaving);
    showGuardOn(m_retry, *m_guard);
    m_signInAgain->setText(localizedText(this, QStringLiteral("Sign in again"), QStringLiteral("Дахин нэвтрэх")));
    m_signInAgain->setEnabled(!m_guard->busy() && !m_leaving);
}

QCoro::Task<> RestoreFailedScreen::retry() {
    if (m_leaving) {
        co_return;
    }
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    // The text on the page follows the new state by itself.
    co_await m_guard->submit([&controller] { return restoreOrFail(controller); });
}

QCoro::Task<> RestoreFailedScreen::signInAgain() {
    if (m_leaving) {
        co_return;
    }
    m_leaving = true;
    requestRebuild();
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    try {
        co_await lifetime().guard(controller.signOut());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("sign in again: sign-out failed"), std::current_exception());
    }
    m_leaving = false;
    requestRebuild();
}

} // namespace ravolin
