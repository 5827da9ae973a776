#pragma once

#include <QWidget>

namespace ravolin {

class FormTextField;
class ThemedText;

// A field with its label above it: a row at least 32 high with the label at the start
// and an optional control (say "Forgot password?") at the end, the field below. The
// label is for the eye; assistive technology hears it as the field's own name.
class LabelledField final : public QWidget {
    Q_OBJECT
public:
    LabelledField(const QString& label, FormTextField* field, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    ThemedText* label() const { return m_label; }
    FormTextField* field() const { return m_field; }

private:
    ThemedText* m_label;
    FormTextField* m_field;
};

} // namespace ravolin
