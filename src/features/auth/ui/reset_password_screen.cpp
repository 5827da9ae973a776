/*
 * Sends a password reset link to the address in the form and shows a note once the request has
 * gone through. submit() validates, runs the request through the guard and sets m_linkSent;
 * rebuild() turns that flag and the guard's state into what the page shows. Code that changes the
 * flag therefore asks for a rebuild as well. Typing in the field clears the flag again.
 */
#include "features/auth/ui/reset_password_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/navigation.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/ui/auth_layout.h"
#include "features/auth/ui/auth_page_scaffold.h"
#include "features/auth/ui/email_field.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravolin {

ResetPasswordScreen::ResetPasswordScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("ResetPasswordScreen"));
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    // The callbacks below belong to the screen's own controls, which go with it.
    const auto submitNow = [this] { detach(submit(), QStringLiteral("password reset failed")); };
    // The callback goes to a fixed route, whichever page led here.
    m_scaffold = new AuthPageScaffold(QString(), std::nullopt, QStringLiteral("resetForm"),
                                      [this] { read(navigationProvider).go(QStringLiteral("/sign-in")); });
    m_email = new EmailField(KeyboardAction::done, submitNow, [this] {
        // Typing makes the note about the last address stale.
        if (m_linkSent) {
            // Inside the check, so that typing asks for a rebuild just once after a sent link and
            // not for each key.
            m_linkSent = false;
            requestRebuild();
        }
    });
    m_note = new ThemedText(QString(), TextTheme::app().bodyMedium, PaletteRole::success);
    m_note->setObjectName(QStringLiteral("resetNote"));
    m_note->setWordWrap(true);
    m_error = new FormErrorText;
    m_submit = new PrimaryActionButton(QString(), submitNow);
    // The form takes the text field inside the e-mail control, since that is what it can validate.
    m_form.add(m_email->field());

    m_scaffold->addChild(m_email);
    m_scaffold->addChild(m_note);
    m_scaffold->addChild(m_error);
    m_scaffold->addSpacing(6);
    m_scaffold->addChild(m_submit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthLayout(m_scaffold));

    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    rebuildNow();
}

ResetPasswordScreen::~ResetPasswordScreen() {
    // The guard is shut down before the screen's members go, as its changed signal leads back to
    // rebuild().
    m_guard->dispose();
}

bool ResetPasswordScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The texts are set in rebuild() alone, so a new language needs another run of it.
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void ResetPasswordScreen::rebuild() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_scaffold->setTitle(localizedText(this, QStringLiteral("Reset password"), QStringLiteral("Нууц үг сэргээх")));
    m_note->setText(localizedText(this, QStringLiteral("If an account uses this email, we sent a reset link."),
                                  QStringLiteral("Энэ имэйлээр бүртгэл байвал нууц үг сэргээх линк илгээлээ.")));
    // The note's text is set even while it is hidden, so that it is in the right language when it
    // appears.
    m_note->setVisible(m_linkSent);
    m_submit->setLabel(localizedText(this, QStringLiteral("Send link"), QStringLiteral("Линк илгээх")));
    showGuardError(m_error, *m_guard);
    showGuardOn(m_submit, *m_guard);
}

QCoro::Task<> ResetPasswordScreen::submit() {
    // A press the guard refuses ends here, before the validator runs and before an earlier note is
    // cleared.
    if (!m_guard->canSubmit() || !m_form.validate()) {
        co_return;
    }
    // Cleared before the request starts, so the note from an earlier send does not stand beside a
    // running or failed one.
    m_linkSent = false;
    requestRebuild();
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    const QString email = m_email->text();
    // The lifetime guard ends this coroutine if the screen goes while the request runs, so the
    // lines below can use its members. The address is copied before the wait, so later typing does
    // not change what is sent.
    const bool sent =
        co_await lifetime().guard(m_guard->submit([&controller, email]() { return controller.sendPasswordReset(email); }));
    // On false the note stays hidden, and an error held by the guard is shown by rebuild().
    if (sent) {
        m_linkSent = true;
        requestRebuild();
    }
}

} // namespace ravolin
