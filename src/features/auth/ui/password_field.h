#pragma once

#include "features/auth/ui/form_text_field.h"

class QAbstractButton;

namespace ravolin {

// A password field: obscured until its eye button (key "showPassword") shows the text,
// a lock icon at its start and eight bullets as its hint.
class PasswordField final : public FormTextField {
    Q_OBJECT
public:
    PasswordField(const QString& key, const QStringList& autofillHints, FieldValidator validator,
                  std::optional<KeyboardAction> action = std::nullopt, std::function<void()> onSubmitted = {},
                  QWidget* parent = nullptr);

    bool isShown() const { return m_shown; }
    QAbstractButton* toggle() const { return m_toggle; }

protected:
    bool event(QEvent* event) override;

private:
    class Toggle;

    void flip();
    void showState();

    QAbstractButton* m_toggle;
    bool m_shown = false;
};

} // namespace ravolin
