#pragma once

#include "core/state/consumer_widget.h"

#include <QCoroTask>
#include <optional>

class QPushButton;

namespace ravolin {

class AuthButton;
class AuthPageScaffold;
class CooldownTimer;
class FormErrorText;
class PrimaryActionButton;
class SubmitGuard;
class ThemedText;

// How long after sending a verification mail the next one may be asked for.
inline constexpr std::chrono::seconds kResendWait{60};

// "/verify-email": says where the link went, checks on request whether the address is
// verified, sends the mail again at most once a minute, and lets the user start over
// with another address. The router leaves the page when the session moves on.
class VerifyEmailScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit VerifyEmailScreen(QWidget* parent);
    ~VerifyEmailScreen() override;

    QCoro::Task<> checkVerified();
    QCoro::Task<> resend();
    QCoro::Task<> useAnotherEmail();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    CooldownTimer& resendCountdown();
    int resendRemaining() const;

    SubmitGuard* m_guard;
    CooldownTimer* m_resendCountdown = nullptr;
    AuthPageScaffold* m_scaffold;
    ThemedText* m_explanation;
    ThemedText* m_info;
    FormErrorText* m_error;
    PrimaryActionButton* m_verified;
    AuthButton* m_resend;
    QPushButton* m_anotherEmail;
    bool m_linkSent = false;
    std::optional<QString> m_infoText;
    // A failed give-up's text, shown in the error line until the next action.
    std::optional<QString> m_leaveError;
    bool m_leaving = false;
};

} // namespace ravolin
