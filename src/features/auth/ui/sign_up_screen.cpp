/*
 * Collects an e-mail address and a new password typed twice, checks them, and passes the address
 * and password to the session controller through a SubmitGuard. The constructor builds the
 * controls with empty labels, and rebuild() writes the texts and mirrors the guard's state. Guard
 * signals and language changes request that rebuild. Password strength is judged by
 * validateNewPassword(), a free function that needs only the localizations and the text.
 */
#include "features/auth/ui/sign_up_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/navigation.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/ui/auth_layout.h"
#include "features/auth/ui/auth_page_scaffold.h"
#include "features/auth/ui/email_field.h"
#include "features/auth/ui/labelled_field.h"
#include "features/auth/ui/legal_footer.h"
#include "features/auth/ui/password_field.h"

#include <QEvent>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Shortest new password, in UTF-16 units.
constexpr int kMinPasswordLength = 8;

// Takes the localizations instead of a widget, so the password rule can be used without a screen.
// The literals are decoded as UTF-8 because the Mongolian ones are Cyrillic.
QString pick(const AppLocalizations& texts, const char* english, const char* mongolian) {
    return QString::fromUtf8(isMongolian(texts) ? mongolian : english);
}

} // namespace

// A missing value and an empty one get the same "Enter your password" text. Any other failure gets
// one shared message: "abc12345" passes, "abcdefgh" lacks a digit, and "нууцүг12" has 8 units but
// no Latin letter.
std::optional<QString> validateNewPassword(const AppLocalizations& texts, const std::optional<QString>& value) {
    const QString text = value.value_or(QString());
    if (text.isEmpty()) {
        return pick(texts, "Enter your password", "Нууц үгээ оруулна уу");
    }
    // Static, so each pattern is built once and reused by later calls. Neither is anchored, so a
    // match anywhere in the text is enough.
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (text.size() >= kMinPasswordLength && text.contains(letter) && text.contains(digit)) {
        return std::nullopt;
    }
    return pick(texts, "At least 8 characters, with a letter and a number",
                "Хамгийн багадаа 8 тэмдэгт, латин үсэг ба тоо орсон байна");
}

SignUpScreen::SignUpScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("SignUpScreen"));
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    // The callbacks below belong to the screen's own controls, which go with it.
    const auto submitNow = [this] { detach(submit(), QStringLiteral("sign-up failed")); };
    // The scaffold's callback and the link at the bottom both end in goToSignIn().
    m_scaffold = new AuthPageScaffold(QString(), std::nullopt, QStringLiteral("signUpForm"), [this] { goToSignIn(); });
    m_email = new EmailField(KeyboardAction::next);
    // The localizations are looked up when the field is validated, so the message follows a
    // language changed since the field was made.
    m_password = new PasswordField(
        QStringLiteral("password"), {QStringLiteral("newPassword")},
        [this](const QString& value) -> std::optional<QString> { return validateNewPassword(appLocalizationsOf(this), value); },
        KeyboardAction::next);
    m_passwordLabel = new LabelledField(QString(), m_password);
    m_confirm = new PasswordField(
        QStringLiteral("confirmPassword"), {QStringLiteral("newPassword")},
        [this](const QString& value) -> std::optional<QString> {
            // Compares with the first field as it is at validation, exactly and with case. Two
            // empty fields match here, but the form still fails, because the first field's own
            // validator refuses an empty password.
            if (value == m_password->text()) {
                return std::nullopt;
            }
            return localizedText(this, QStringLiteral("Passwords don't match"), QStringLiteral("Нууц үг таарахгүй байна"));
        },
        std::nullopt, submitNow);
    m_confirmLabel = new LabelledField(QString(), m_confirm);
    m_error = new FormErrorText;
    m_submit = new PrimaryActionButton(QString(), submitNow);
    m_signIn = makeTextButton(QStringLiteral("signInLink"), [this] { goToSignIn(); });
    m_form.add(m_email->field());
    m_form.add(m_password);
    m_form.add(m_confirm);

    m_scaffold->addChild(m_email);
    m_scaffold->addChild(m_passwordLabel);
    m_scaffold->addChild(m_confirmLabel);
    m_scaffold->addChild(m_error);
    m_scaffold->addSpacing(6);
    m_scaffold->addChild(m_submit);
    m_scaffold->addCentredChild(m_signIn);
    m_scaffold->addChild(new LegalFooter);
    m_layout = new AuthLayout(m_scaffold, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);

    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    // Comes last because rebuild() uses the controls created above without null checks.
    rebuildNow();
}

// Disposes the guard before the base destructors run, while the members are still there.
SignUpScreen::~SignUpScreen() {
    m_guard->dispose();
}

bool SignUpScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

// Returns without touching the controls when there is no localizations scope, since the texts come
// from it.
void SignUpScreen::rebuild() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_scaffold->setTitle(localizedText(this, QStringLiteral("Create account"), QStringLiteral("Бүртгүүлэх")));
    m_passwordLabel->setLabel(localizedText(this, QStringLiteral("Password"), QStringLiteral("Нууц үг")));
    m_confirmLabel->setLabel(localizedText(this, QStringLiteral("Repeat password"), QStringLiteral("Нууц үг давтах")));
    m_submit->setLabel(localizedText(this, QStringLiteral("Create account"), QStringLiteral("Бүртгүүлэх")));
    m_signIn->setText(localizedText(this, QStringLiteral("Already have an account? Sign in"),
                                    QStringLiteral("Бүртгэлтэй юу? Нэвтрэх")));
    showGuardError(m_error, *m_guard);
    showGuardOn(m_submit, *m_guard);
    // The link is off only while an attempt is running; after a failed one it can be pressed
    // again.
    m_signIn->setEnabled(!m_guard->busy());
}

// Uses go(), whereas the sign-in screen opens this page with push().
void SignUpScreen::goToSignIn() {
    read(navigationProvider).go(QStringLiteral("/sign-in"));
}

QCoro::Task<> SignUpScreen::submit() {
    // The order matters: if the guard refuses, validation is not run.
    if (!m_guard->canSubmit() || !m_form.validate()) {
        co_return;
    }
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    // The repeated password is not read here, since validate() has already required it to equal
    // the first. The copies keep later typing out of the attempt.
    const QString email = m_email->text();
    const QString password = m_password->text();
    co_await m_guard->submit([&controller, email, password]() { return controller.signUp(email, password); });
}

} // namespace ravolin
