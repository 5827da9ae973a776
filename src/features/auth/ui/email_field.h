#pragma once

#include "features/auth/ui/form_text_field.h"

#include <QWidget>
#include <functional>

namespace ravolin {

class LabelledField;

// The e-mail field of the auth forms, labelled "Email": key "email", a mail icon, an
// example address as its hint, checked by validateEmail.
class EmailField final : public QWidget {
    Q_OBJECT
public:
    EmailField(KeyboardAction action, std::function<void()> onSubmitted = {}, std::function<void()> onChanged = {},
               QWidget* parent = nullptr);

    FormTextField* field() const { return m_field; }
    QString text() const { return m_field->text(); }

protected:
    bool event(QEvent* event) override;

private:
    FormTextField* m_field;
    LabelledField* m_labelled;
};

} // namespace ravolin
