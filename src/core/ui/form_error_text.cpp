/*
 * Shows a wrapped error line and sends an accessibility event after its text changes.
 */
#include "core/ui/form_error_text.h"

#include <QAccessible>

namespace ravolin {

FormErrorText::FormErrorText(const QString& message, QWidget* parent)
    : ThemedText(message, TextTheme::app().bodyMedium, PaletteRole::danger, parent) {
    setWordWrap(true);
    setObjectName(QStringLiteral("formError"));
}

void FormErrorText::setMessage(const QString& message) {
    // Setting the same message again returns here, so it is not announced twice.
    if (message == text()) {
        return;
    }
    setText(message);
    // A live region: the new text is announced.
    QAccessibleEvent announce(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
}

} // namespace ravolin
