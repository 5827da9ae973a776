/*
 * Builds the sign-in page once in the constructor, with empty texts, and lets rebuild() fill in
 * wording, visibility and enabled state from the session state, the sign-in providers and the
 * guard. Password, Google and Apple sign-in share one SubmitGuard and ask its canSubmit() before
 * they start. The two browser sign-ins also run through runBrowserSignIn(), which keeps a busy
 * flag for each so that the matching Cancel button can appear. Guard changes and language changes
 * both ask for a rebuild, and no handler sets labels itself.
 */
#include "features/auth/ui/sign_in_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/auth_button.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/navigation.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/auth/browser/browser_sign_in_providers.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/ui/apple_sign_in_button.h"
#include "features/auth/ui/auth_layout.h"
#include "features/auth/ui/auth_page_scaffold.h"
#include "features/auth/ui/email_field.h"
#include "features/auth/ui/google_logo.h"
#include "features/auth/ui/labelled_field.h"
#include "features/auth/ui/legal_footer.h"
#include "features/auth/ui/or_divider.h"
#include "features/auth/ui/password_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Opacity of the Google mark while its button cannot be pressed.
constexpr qreal kDimmedMark = 0.38;

} // namespace

QString accountClosedMessage(const AppLocalizations& texts, AccountClosed reason) {
    return accountClosedText(texts, reason);
}

// Creates the controls first, then lays them out, and calls rebuild() last. Labels start as empty
// strings because rebuild() sets them in the current language.
SignInScreen::SignInScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("SignInScreen"));
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    // The callbacks below belong to the screen's own controls, which go with it.
    const auto submitNow = [this] { detach(submit(), QStringLiteral("sign-in failed")); };
    // Makes a press handler for one location. The inner lambda holds its own copy of the string,
    // since the reference passed in is gone by the time the button is pressed; the navigation
    // object is looked up at the press.
    const auto push = [this](const QString& location) {
        return [this, location] { read(navigationProvider).push(location); };
    };
    m_scaffold = new AuthPageScaffold(QString(), QString(), QStringLiteral("signInForm"));
    m_notice = new FormErrorText;
    m_notice->setObjectName(QStringLiteral("accountNotice"));
    m_email = new EmailField(KeyboardAction::next);
    m_forgot = makeTextButton(QStringLiteral("forgotPassword"), push(QStringLiteral("/reset-password")));
    m_password = new PasswordField(
        QStringLiteral("password"), {QStringLiteral("password")},
        [this](const QString& value) -> std::optional<QString> {
            // Only an empty password is refused here. The length, letter and digit rule for new
            // passwords is not applied, so "abc" goes on to the controller, which can then accept
            // or reject it.
            if (!value.isEmpty()) {
                return std::nullopt;
            }
            return localizedText(this, QStringLiteral("Enter your password"), QStringLiteral("Нууц үгээ оруулна уу"));
        },
        std::nullopt, submitNow);
    m_passwordLabel = new LabelledField(QString(), m_password, m_forgot);
    m_error = new FormErrorText;
    m_submit = new PrimaryActionButton(QString(), submitNow, QStringLiteral("submit"), AppIcon::arrowForward);
    m_divider = new OrDivider;
    m_apple = new AppleSignInButton(QString());
    m_cancelApple = makeTextButton(QStringLiteral("cancelApple"), [this] {
        // The action is read at the press, not when the button was made, and tested before the
        // call because it can be empty when there is nothing to cancel.
        if (const SignInCancelAction cancel = read(appleSignInCancelProvider)) {
            cancel();
        }
    });
    m_google = new AuthButton(AuthButtonKind::outlined, QStringLiteral("google"));
    m_google->setOnPressed([this] { detach(signInWithGoogle(), QStringLiteral("Google sign-in failed")); });
    m_cancelGoogle = makeTextButton(QStringLiteral("cancelGoogle"), [this] {
        if (const SignInCancelAction cancel = read(googleSignInCancelProvider)) {
            cancel();
        }
    });
    m_apple->setOnPressed([this] { detach(signInWithApple(), QStringLiteral("Apple sign-in failed")); });
    m_newRow = new QWidget;
    m_newText = new ThemedText(QString(), TextTheme::app().bodyMedium, PaletteRole::textSecondary, m_newRow);
    m_create = makeTextButton(QStringLiteral("createAccount"), push(QStringLiteral("/sign-up")), m_newRow);
    auto* newRow = new QHBoxLayout(m_newRow);
    newRow->setContentsMargins(0, 0, 0, 0);
    newRow->setSpacing(0);
    // Equal stretches on both sides keep the text and its link together in the middle of the row.
    newRow->addStretch(1);
    newRow->addWidget(m_newText);
    newRow->addWidget(m_create);
    newRow->addStretch(1);
    // submit() validates the fields added here, so a new input that must be checked has to be
    // added as well as laid out.
    m_form.add(m_email->field());
    m_form.add(m_password);

    m_scaffold->addChild(m_notice);
    m_scaffold->addChild(m_email);
    m_scaffold->addChild(m_passwordLabel);
    m_scaffold->addChild(m_error);
    m_scaffold->addSpacing(6);
    m_scaffold->addChild(m_submit);
    m_scaffold->addChild(m_divider);
    m_scaffold->addChild(m_apple);
    m_scaffold->addCentredChild(m_cancelApple);
    m_scaffold->addChild(m_google);
    m_scaffold->addCentredChild(m_cancelGoogle);
    m_scaffold->addChild(m_newRow);
    m_scaffold->addChild(new LegalFooter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthLayout(m_scaffold));

    // With this as the context object, Qt drops the connection when the screen is destroyed, so
    // the lambda cannot run on a dead screen.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    // Must stay after the creation of the controls, because rebuild() uses their pointers without
    // null checks.
    rebuildNow();
}

// The body runs before the base destructors, so the guard is disposed while the screen's members
// still exist.
SignInScreen::~SignInScreen() {
    m_guard->dispose();
}

bool SignInScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void SignInScreen::rebuild() {
    // The providers are watched before the localizations check below, so a pass that returns early
    // has watched them too.
    const SessionState& state = watch(sessionControllerProvider);
    const bool google = watch(googleSignInAvailableProvider);
    const bool apple = watch(appleSignInAvailableProvider);
    const bool canCancelGoogle = static_cast<bool>(watch(googleSignInCancelProvider));
    const bool canCancelApple = static_cast<bool>(watch(appleSignInCancelProvider));
    // Without a localizations scope there are no texts to show, and the controls stay as they are
    // until a later rebuild.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_scaffold->setTitle(localizedText(this, QStringLiteral("Welcome"), QStringLiteral("Тавтай морил")));
    m_scaffold->setSubtitle(localizedText(this, QStringLiteral("Sign in to your account"), QStringLiteral("Бүртгэлдээ нэвтрэх")));

    const auto* signedOut = std::get_if<SignedOut>(&state);
    // The reason for a closed account gives way to a newer attempt. With a reason set it shows at
    // first, hides while the guard is busy, and stays hidden if that attempt leaves an error text.
    // The condition also covers the dereference of signedOut->reason on the next line.
    const bool notice = signedOut && signedOut->reason && !m_guard->errorText() && !m_guard->busy();
    m_notice->setMessage(notice ? accountClosedMessage(texts, *signedOut->reason) : QString());
    m_notice->setVisible(notice);

    m_passwordLabel->setLabel(localizedText(this, QStringLiteral("Password"), QStringLiteral("Нууц үг")));
    m_forgot->setText(localizedText(this, QStringLiteral("Forgot password?"), QStringLiteral("Нууц үгээ мартсан уу?")));
    m_forgot->setEnabled(!m_guard->busy());
    showGuardError(m_error, *m_guard);
    m_submit->setLabel(localizedText(this, QStringLiteral("Sign in"), QStringLiteral("Нэвтрэх")));
    showGuardOn(m_submit, *m_guard);

    // The browser buttons follow canSubmit(), while the links to other pages follow busy() alone,
    // so they stay usable whenever no attempt is running.
    const bool canSubmit = m_guard->canSubmit();
    m_divider->setVisible(google || apple);
    m_apple->setVisible(apple);
    m_apple->setLabel(localizedText(this, QStringLiteral("Sign in with Apple"), QStringLiteral("Apple-ээр нэвтрэх")));
    m_apple->setEnabled(canSubmit);
    const QString cancel = localizedText(this, QStringLiteral("Cancel"), QStringLiteral("Болих"));
    m_cancelApple->setText(cancel);
    // Cancel needs all three: the provider is available, this screen started the attempt, and
    // there is an action to call. With the busy flag set but no action yet, the button stays
    // hidden.
    m_cancelApple->setVisible(apple && m_appleBusy && canCancelApple);
    m_google->setVisible(google);
    m_google->setLabel(localizedText(this, QStringLiteral("Continue with Google"), QStringLiteral("Google-ээр үргэлжлүүлэх")));
    m_google->setEnabled(canSubmit);
    m_google->setLeadingPainter([](QPainter& painter, const QRectF& box) { GoogleLogoPainter().paint(painter, box); },
                                canSubmit ? 1.0 : kDimmedMark);
    m_cancelGoogle->setText(cancel);
    m_cancelGoogle->setVisible(google && m_googleBusy && canCancelGoogle);

    m_newText->setText(localizedText(this, QStringLiteral("New to Ravolin?"), QStringLiteral("Ravolin-д шинэ үү?")));
    m_create->setText(localizedText(this, QStringLiteral("Create an account"), QStringLiteral("Бүртгэл үүсгэх")));
    m_create->setEnabled(!m_guard->busy());
}

// The guard is asked first, so when it refuses, the fields are not validated at all.
QCoro::Task<> SignInScreen::submit() {
    if (!m_guard->canSubmit() || !m_form.validate()) {
        co_return;
    }
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    // The texts are copied before the wait, so typing during the attempt does not change what is
    // sent.
    const QString email = m_email->text();
    const QString password = m_password->text();
    co_await m_guard->submit([&controller, email, password]() { return controller.signInWithPassword(email, password); });
}

// Hands over a pointer to its own busy flag, which lets Google and Apple share one routine without
// a switch on the provider.
QCoro::Task<> SignInScreen::signInWithGoogle() {
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    co_await runBrowserSignIn(&SignInScreen::m_googleBusy, [&controller]() { return controller.signInWithGoogle(); });
}

QCoro::Task<> SignInScreen::signInWithApple() {
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    co_await runBrowserSignIn(&SignInScreen::m_appleBusy, [&controller]() { return controller.signInWithApple(); });
}

// busy names the member flag to hold during the attempt. signIn is taken by value so that it lives
// in the coroutine's frame across the wait.
QCoro::Task<> SignInScreen::runBrowserSignIn(bool SignInScreen::*busy, std::function<QCoro::Task<>()> signIn) {
    // Comes before the flag is set, so a refused press leaves both busy flags as they were.
    if (!m_guard->canSubmit()) {
        co_return;
    }
    this->*busy = true;
    requestRebuild();
    std::exception_ptr failure;
    try {
        co_await lifetime().guard(m_guard->submit(std::move(signIn)));
    } catch (const LifetimeEnded&) {
        // The screen's lifetime is over, so the exception leaves at once and the writes to members
        // below are skipped. This handler must precede the catch-all, which would otherwise take
        // it.
        throw;
    } catch (...) {
        // Held back so that the flag is cleared in one place for success and failure alike; the
        // exception is then rethrown to the caller.
        failure = std::current_exception();
    }
    this->*busy = false;
    requestRebuild();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace ravolin
