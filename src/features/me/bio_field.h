#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace ravolin {

class ThemedText;

// A text field of several lines in the look of the form fields: an outlined box two to
// five lines high (it grows with the text, then scrolls), the validator's text under it
// at the start and a counter at the end. Like the form fields it validates only when
// asked, and the text of the last validation stays until the next one.
class BioField final : public QWidget {
    Q_OBJECT
public:
    // The box is named key.
    explicit BioField(const QString& key, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QString text() const;
    void setText(const QString& text);
    void setCounterText(const QString& text);
    ThemedText* counter() const { return m_counter; }
    ThemedText* errorLine() const { return m_errorLine; }

    void setOnChanged(std::function<void()> action) { m_onChanged = std::move(action); }
    void setValidator(std::function<std::optional<QString>(const QString&)> validator) { m_validator = std::move(validator); }
    bool validate();
    std::optional<QString> errorText() const { return m_error; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Box;

    void fitHeight();

    QPlainTextEdit* m_editor;
    ThemedText* m_errorLine;
    ThemedText* m_counter;
    std::function<void()> m_onChanged;
    std::function<std::optional<QString>(const QString&)> m_validator;
    std::optional<QString> m_error;
};

} // namespace ravolin
