/*
 * Wraps a FormTextField set up for e-mail addresses under a localized label. The caller's
 * callbacks go straight to that field, and the validator looks up the localizations on each check,
 * so an error comes in the language in force then.
 */
#include "features/auth/ui/email_field.h"

#include "core/l10n/localizations_scope.h"
#include "core/util/email_validator.h"
#include "features/auth/ui/labelled_field.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravolin {

// m_field has to stay declared before m_labelled, because the label is built around the field and
// members are initialised in declaration order.
EmailField::EmailField(KeyboardAction action, std::function<void()> onSubmitted, std::function<void()> onChanged,
                       QWidget* parent)
    : QWidget(parent), m_field(new FormTextField(QStringLiteral("email"))), m_labelled(new LabelledField(QStringLiteral("Email"), m_field, nullptr, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_labelled);
    m_field->setLeadingIcon(AppIcon::mail);
    m_field->setHint(QStringLiteral("name@example.com"));
    m_field->setAutofillHints({QStringLiteral("email")});
    m_field->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_field->setKeyboardAction(action);
    m_field->setOnSubmitted(std::move(onSubmitted));
    m_field->setOnChanged(std::move(onChanged));
    // The field is this control's own, and goes with it.
    m_field->setValidator([this](const QString& value) -> std::optional<QString> { return validateEmail(appLocalizationsOf(this), value); });
}

// The constructor's label is only a start value; this replaces it when needsTexts asks, and the
// base class still gets the event.
bool EmailField::event(QEvent* event) {
    if (needsTexts(this, event)) {
        m_labelled->setLabel(localizedText(this, QStringLiteral("Email"), QStringLiteral("Имэйл")));
    }
    return QWidget::event(event);
}

} // namespace ravolin
