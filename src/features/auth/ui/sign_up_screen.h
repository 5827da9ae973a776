#pragma once

#include "core/state/consumer_widget.h"
#include "features/auth/ui/form_text_field.h"

#include <QCoroTask>
#include <optional>

class QPushButton;

namespace ravolin {

class AppLocalizations;
class AuthLayout;
class AuthPageScaffold;
class EmailField;
class FormErrorText;
class LabelledField;
class PasswordField;
class PrimaryActionButton;
class SubmitGuard;

// The rule for a new password: the error text, or none when it passes (at least 8 UTF-16
// units with a Latin letter and a digit).
std::optional<QString> validateNewPassword(const AppLocalizations& texts, const std::optional<QString>& value);

// "/sign-up": creates an account with e-mail and password. On success the session needs
// the e-mail verified, and the router moves on to that page.
class SignUpScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit SignUpScreen(QWidget* parent);
    ~SignUpScreen() override;

    // The button's and the repeated field's submit.
    QCoro::Task<> submit();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void goToSignIn();

    SubmitGuard* m_guard;
    FormFields m_form;
    AuthPageScaffold* m_scaffold;
    EmailField* m_email;
    PasswordField* m_password;
    LabelledField* m_passwordLabel;
    PasswordField* m_confirm;
    LabelledField* m_confirmLabel;
    FormErrorText* m_error;
    PrimaryActionButton* m_submit;
    QPushButton* m_signIn;
    AuthLayout* m_layout;
};

} // namespace ravolin
