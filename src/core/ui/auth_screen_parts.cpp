/*
 * Builds text buttons and copies a submit guard's present state onto a page's widgets; nothing
 * here listens to the guard, so the caller has to call the show functions again whenever it
 * changes.
 */
#include "core/ui/auth_screen_parts.h"

#include "core/theme/app_style.h"
#include "core/ui/form_error_text.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"

namespace ravolin {

QPushButton* makeTextButton(const QString& key, std::function<void()> onClick, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    setButtonVariant(button, ButtonVariant::text);
    // A click calls onClick unchecked, so it must hold a function.
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

void showGuardOn(PrimaryActionButton* button, SubmitGuard& guard) {
    button->setBusy(guard.busy());
    button->setCountdown(guard.cooldown().remaining());
}

void showGuardError(FormErrorText* line, const SubmitGuard& guard) {
    line->setMessage(guard.errorText().value_or(QString()));
    line->setVisible(guard.errorText().has_value());
}

} // namespace ravolin
