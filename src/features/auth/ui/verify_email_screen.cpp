/*
 * Holds the user until the e-mail address is verified, with three actions: check again, send
 * another mail, or give up and use another address. Checking and resending run through the
 * SubmitGuard, which supplies their busy state and error text. Leaving calls the controller
 * directly and has its own flag, m_leaving, and its own error, m_leaveError. The handlers change
 * these members and request a rebuild, and rebuild() turns them into texts and enabled states. Two
 * waits affect the resend button: the countdown after a sent mail and the guard's own cooldown.
 */
#include "features/auth/ui/verify_email_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/auth_button.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/cooldown_timer.h"
#include "core/ui/form_error_text.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/ui/auth_layout.h"
#include "features/auth/ui/auth_page_scaffold.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Whether the check applied a verified result lands in verified. A free coroutine: it
// keeps its arguments in its own frame, not in a lambda's.
QCoro::Task<> checkVerifiedInto(SessionController& controller, std::shared_ptr<bool> verified) {
    *verified = co_await controller.checkVerified();
}

} // namespace

VerifyEmailScreen::VerifyEmailScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("VerifyEmailScreen"));
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    m_scaffold = new AuthPageScaffold(QString());
    m_explanation = new ThemedText(QString(), TextTheme::app().bodyLarge.withSize(15).withHeight(1.5), PaletteRole::textSecondary);
    m_explanation->setObjectName(QStringLiteral("verifyExplanation"));
    m_explanation->setWordWrap(true);
    m_info = new ThemedText(QString(), TextTheme::app().bodyMedium, PaletteRole::textPrimary);
    m_info->setObjectName(QStringLiteral("verifyInfo"));
    m_info->setWordWrap(true);
    m_error = new FormErrorText;
    // The callbacks below belong to the screen's own controls, which go with it.
    m_verified = new PrimaryActionButton(
        QString(), [this] { detach(checkVerified(), QStringLiteral("verification check failed")); }, QStringLiteral("verified"));
    m_resend = new AuthButton(AuthButtonKind::outlined, QStringLiteral("resend"));
    m_resend->setOnPressed([this] { detach(resend(), QStringLiteral("verification resend failed")); });
    m_anotherEmail = makeTextButton(QStringLiteral("anotherEmail"),
                                    [this] { detach(useAnotherEmail(), QStringLiteral("use another email failed")); });

    m_scaffold->addChild(m_explanation);
    m_scaffold->addChild(m_info);
    m_scaffold->addChild(m_error);
    m_scaffold->addSpacing(6);
    m_scaffold->addChild(m_verified);
    m_scaffold->addChild(m_resend);
    m_scaffold->addCentredChild(m_anotherEmail);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthLayout(m_scaffold));

    // Read once to set the starting point. From here on m_linkSent belongs to the screen, and
    // resend() sets it after a successful send.
    const SessionState& state = container().read(sessionControllerProvider);
    const auto* pending = std::get_if<NeedsEmailVerification>(&state);
    // pending is null when the session is in another state, and the check keeps linkSent from
    // being read through it.
    m_linkSent = pending && pending->linkSent;
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    if (m_linkSent) {
        // A mail has just gone out: the next one waits a minute.
        resendCountdown().start(kResendWait);
    }
    // Runs after m_linkSent and the countdown are set, because rebuild() reads both and the first
    // label may already have to show the wait.
    rebuildNow();
}

// Disposes the guard before the base destructors run. The resend timer was obtained from the
// guard, so the screen does not delete it itself.
VerifyEmailScreen::~VerifyEmailScreen() {
    m_guard->dispose();
}

// Asks the guard for the timer on first use and returns the same one afterwards. Calling
// addTimer() on each resend would leave resendRemaining() looking at a different timer from the
// one started before.
CooldownTimer& VerifyEmailScreen::resendCountdown() {
    if (!m_resendCountdown) {
        m_resendCountdown = &m_guard->addTimer();
    }
    return *m_resendCountdown;
}

// Answers 0 while no countdown has been needed, without creating the timer, so rebuild() can call
// it freely.
int VerifyEmailScreen::resendRemaining() const {
    return m_resendCountdown ? m_resendCountdown->remaining() : 0;
}

bool VerifyEmailScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void VerifyEmailScreen::rebuild() {
    // Watched before the early return, so the session state is followed even in a pass that finds
    // no localizations.
    const SessionState& state = watch(sessionControllerProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    // The session may have moved on while this page is still up; the address is then empty instead
    // of being read through a null pointer.
    const auto* pending = std::get_if<NeedsEmailVerification>(&state);
    const QString email = pending ? pending->email : QString();
    m_scaffold->setTitle(localizedText(this, QStringLiteral("Verify your email"), QStringLiteral("Имэйлээ баталгаажуулна уу")));
    m_explanation->setText(
        m_linkSent ? localizedText(this, QStringLiteral("We sent a link to %1. Open it, then come back here.").arg(email),
                                   QStringLiteral("%1 хаяг руу линк илгээлээ. Линкийг нээгээд энд буцаж ирнэ үү.").arg(email))
                   : localizedText(this,
                                   QStringLiteral("To continue, verify %1. No link in your inbox? Send a new one below.").arg(email),
                                   QStringLiteral("Үргэлжлүүлэхийн тулд %1 хаягаа баталгаажуулна уу. Линк ирээгүй бол доороос "
                                                  "дахин илгээнэ үү.")
                                       .arg(email)));
    m_info->setText(m_infoText.value_or(QString()));
    m_info->setVisible(m_infoText.has_value());
    // One field serves both sources. A failure to leave takes precedence over the guard's error
    // text, which shows again once m_leaveError is cleared.
    const std::optional<QString> error = m_leaveError ? m_leaveError : m_guard->errorText();
    m_error->setMessage(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    m_verified->setLabel(localizedText(this, QStringLiteral("I've verified"), QStringLiteral("Баталгаажуулсан")));
    // The guard knows nothing of leaving, so that condition is passed to the button separately.
    m_verified->setActionEnabled(!m_leaving);
    showGuardOn(m_verified, *m_guard);

    const int resendWait = resendRemaining();
    const int retryWait = m_guard->cooldown().remaining();
    // The wait after a sent mail is named first. With 45 s of it left and 10 s of cooldown the
    // label is "Resend in 45 s"; with 0 and 10 it is the shared countdown text; with both at 0 it
    // is "Resend email".
    if (resendWait >= 1) {
        m_resend->setLabel(localizedText(this, QStringLiteral("Resend in %1 s").arg(resendWait),
                                         QStringLiteral("%1 секундын дараа дахин илгээх").arg(resendWait)));
    } else if (retryWait >= 1) {
        m_resend->setLabel(PrimaryActionButton::countdownText(this, retryWait));
    } else {
        m_resend->setLabel(localizedText(this, QStringLiteral("Resend email"), QStringLiteral("Дахин илгээх")));
    }
    // All three conditions are needed: the guard can be ready while the wait after the last mail
    // is still running.
    m_resend->setEnabled(m_guard->canSubmit() && !m_leaving && resendWait < 1);
    m_anotherEmail->setText(localizedText(this, QStringLiteral("Use another email"), QStringLiteral("Өөр имэйл ашиглах")));
    // Depends on m_leaving alone, so the user can leave during a check or a resend.
    m_anotherEmail->setEnabled(!m_leaving);
}

// Clears the messages of the previous action first, so an old "Email sent" does not stand beside
// the new result.
QCoro::Task<> VerifyEmailScreen::checkVerified() {
    if (m_leaving) {
        co_return;
    }
    m_infoText.reset();
    m_leaveError.reset();
    requestRebuild();
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    // submit() returns only whether the action succeeded, so the check's own answer travels
    // through this flag. It is shared because both this coroutine and checkVerifiedInto() hold it
    // across their waits.
    auto verified = std::make_shared<bool>(false);
    const bool ran =
        co_await lifetime().guard(m_guard->submit([&controller, verified] { return checkVerifiedInto(controller, verified); }));
    // The hint needs a check that completed and found the address unverified. If the check failed,
    // the guard's error text is left to explain it; if the address is verified, nothing is said
    // here.
    if (ran && !*verified) {
        m_infoText = localizedText(this, QStringLiteral("Your email isn't verified yet"),
                                   QStringLiteral("Имэйл хараахан баталгаажаагүй байна"));
        requestRebuild();
    }
}

QCoro::Task<> VerifyEmailScreen::resend() {
    // Repeats the button's wait condition, so a call that does not come from the button cannot
    // send during the countdown either.
    if (m_leaving || resendRemaining() >= 1) {
        co_return;
    }
    m_infoText.reset();
    m_leaveError.reset();
    requestRebuild();
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    const bool sent = co_await lifetime().guard(m_guard->submit([&controller]() { return controller.resendVerification(); }));
    // The wait begins only after a successful send, so a failed attempt does not start it. Setting
    // m_linkSent also switches the explanation to the "We sent a link" wording.
    if (sent) {
        resendCountdown().start(kResendWait);
        m_linkSent = true;
        m_infoText = localizedText(this, QStringLiteral("Email sent"), QStringLiteral("Имэйл илгээлээ"));
        requestRebuild();
    }
}

QCoro::Task<> VerifyEmailScreen::useAnotherEmail() {
    if (m_leaving) {
        co_return;
    }
    // Set before the first wait, so a second press returns at once and the other two actions are
    // refused. It stays set on success and is cleared only on failure.
    m_leaving = true;
    m_leaveError.reset();
    requestRebuild();
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    try {
        co_await lifetime().guard(controller.cancelVerification());
    } catch (const LifetimeEnded&) {
        // Passes the end of the screen's lifetime on before the general handler, which writes to
        // members.
        throw;
    } catch (...) {
        // The failure ends here: it is logged, the buttons are released and the message is shown.
        // It is not rethrown, so the caller sees a normal finish.
        const std::exception_ptr failure = std::current_exception();
        logFailure(QStringLiteral("use another email failed"), failure);
        m_leaving = false;
        m_leaveError = errorMessage(appLocalizationsOf(this), failure);
        requestRebuild();
    }
}

} // namespace ravolin
