#pragma once

#include "core/state/consumer_widget.h"
#include "features/auth/ui/form_text_field.h"

#include <QCoroTask>

namespace ravolin {

class AuthPageScaffold;
class EmailField;
class FormErrorText;
class PrimaryActionButton;
class SubmitGuard;
class ThemedText;

// "/reset-password": has a link for a new password sent to an address. The note after
// sending reads the same whether or not an account uses the address.
class ResetPasswordScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit ResetPasswordScreen(QWidget* parent);
    ~ResetPasswordScreen() override;

    QCoro::Task<> submit();
    bool linkSent() const { return m_linkSent; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    SubmitGuard* m_guard;
    FormFields m_form;
    AuthPageScaffold* m_scaffold;
    EmailField* m_email;
    ThemedText* m_note;
    FormErrorText* m_error;
    PrimaryActionButton* m_submit;
    bool m_linkSent = false;
};

} // namespace ravolin
