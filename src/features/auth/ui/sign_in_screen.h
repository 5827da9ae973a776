#pragma once

#include "core/net/account_closed.h"
#include "core/state/consumer_widget.h"
#include "features/auth/ui/form_text_field.h"

#include <QCoroTask>
#include <functional>

class QPushButton;

namespace ravolin {

class AppLocalizations;
class AppleSignInButton;
class AuthButton;
class AuthPageScaffold;
class EmailField;
class FormErrorText;
class LabelledField;
class OrDivider;
class PasswordField;
class PrimaryActionButton;
class SubmitGuard;
class ThemedText;

// Why the server closed the account, with the support address to write to.
QString accountClosedMessage(const AppLocalizations& texts, AccountClosed reason);

// "/sign-in": signs in with e-mail and password, Google or Apple, tells a user whose
// account the server closed why, and leads to sign-up and to the password reset. It never
// navigates after signing in: the session moves on and the router leaves the page.
class SignInScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit SignInScreen(QWidget* parent);
    ~SignInScreen() override;

    QCoro::Task<> submit();
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signInWithApple();

    bool googleBusy() const { return m_googleBusy; }
    bool appleBusy() const { return m_appleBusy; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    // Runs a browser sign-in under the guard with its busy flag set meanwhile.
    QCoro::Task<> runBrowserSignIn(bool SignInScreen::*busy, std::function<QCoro::Task<>()> signIn);

    SubmitGuard* m_guard;
    FormFields m_form;
    AuthPageScaffold* m_scaffold;
    FormErrorText* m_notice;
    EmailField* m_email;
    QPushButton* m_forgot;
    PasswordField* m_password;
    LabelledField* m_passwordLabel;
    FormErrorText* m_error;
    PrimaryActionButton* m_submit;
    OrDivider* m_divider;
    AppleSignInButton* m_apple;
    QPushButton* m_cancelApple;
    AuthButton* m_google;
    QPushButton* m_cancelGoogle;
    QWidget* m_newRow;
    ThemedText* m_newText;
    QPushButton* m_create;
    bool m_googleBusy = false;
    bool m_appleBusy = false;
};

} // namespace ravolin
