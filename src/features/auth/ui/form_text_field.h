#pragma once

#include "core/ui/app_icon.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace ravolin {

class ThemedText;

// What the Return key does in a field: move to the next field, or finish (the field's
// submit action runs).
enum class KeyboardAction { next, done };

// The error text for a field's value, or none when the value passes.
using FieldValidator = std::function<std::optional<QString>(const QString& value)>;

// The text field of the app's forms: an outlined box (corner radius 14; the border
// colour when idle, the accent when focused, the danger colour while it holds an error)
// filled with the surface colour, an optional icon at its start and a control at its end,
// and the validator's text below it. It validates only when asked (validate()), and the
// text of the last validation stays until the next one.
class FormTextField : public QWidget {
    Q_OBJECT
public:
    // The box is named key, so that it can be found and typed into.
    explicit FormTextField(const QString& key, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const;
    QString text() const;
    void setText(const QString& text);
    void setHint(const QString& hint);
    void setLeadingIcon(std::optional<AppIcon> icon);
    // A control over the box's end (it keeps its own size).
    void setTrailing(QWidget* trailing);
    // The autofill hints the system's password managers read.
    void setAutofillHints(const QStringList& hints);
    QStringList autofillHints() const { return m_autofillHints; }

    void setKeyboardAction(KeyboardAction action) { m_keyboardAction = action; }
    void setOnSubmitted(std::function<void()> action) { m_onSubmitted = std::move(action); }
    void setOnChanged(std::function<void()> action) { m_onChanged = std::move(action); }
    void setValidator(FieldValidator validator) { m_validator = std::move(validator); }

    // Runs the validator and shows its text under the box; true when it passed.
    bool validate();
    // The text the last validation showed; none when it passed or never ran.
    std::optional<QString> errorText() const { return m_error; }
    ThemedText* errorLine() const { return m_errorLine; }

private:
    class Box;

    void submitted();

    Box* m_box;
    ThemedText* m_errorLine;
    FieldValidator m_validator;
    KeyboardAction m_keyboardAction = KeyboardAction::done;
    std::function<void()> m_onSubmitted;
    std::function<void()> m_onChanged;
    std::optional<QString> m_error;
    QStringList m_autofillHints;
};

// A page's fields that validate together, when the page asks.
class FormFields {
public:
    void add(FormTextField* field) { m_fields.push_back(field); }
    // Validates every field (each shows its own text); true when all passed.
    bool validate();

private:
    QList<QPointer<FormTextField>> m_fields;
};

} // namespace ravolin
