#pragma once

#include "core/state/consumer_widget.h"
#include "features/auth/ui/form_text_field.h"

#include <QCoroTask>
#include <optional>

namespace ravolin {

class AppLocalizations;
class FormErrorText;
class PrimaryActionButton;
class SubmitGuard;
class ThemedText;

// The rule for a display name: 1 to 50 Unicode code points once trimmed.
std::optional<QString> validateProfileName(const AppLocalizations& texts, const std::optional<QString>& value);

// "/profile/name": asks a new account for the name others see; saving it signs in.
class ProfileNameScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit ProfileNameScreen(QWidget* parent);
    ~ProfileNameScreen() override;

    QCoro::Task<> save();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    SubmitGuard* m_guard;
    FormFields m_form;
    ThemedText* m_title;
    ThemedText* m_label;
    FormTextField* m_name;
    FormErrorText* m_error;
    PrimaryActionButton* m_submit;
};

} // namespace ravolin
