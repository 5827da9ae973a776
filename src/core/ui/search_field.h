#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace ravolin {

// The search box of lists: a filled field (key "searchBox") with a search icon and,
// while it holds text, a clear button (key "searchClear") over its end. Typing reports
// each new text; clearing empties the field and reports the empty text once.
class SearchField final : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(const QString& hint, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const;
    QAbstractButton* clearButton() const;
    QString text() const;
    // Sets the text without reporting it.
    void setText(const QString& text);
    void setHint(const QString& hint);
    void setOnChanged(std::function<void(const QString&)> onChanged);
    // Takes the keyboard focus when first shown.
    void setAutofocus(bool autofocus);
    // Empties the field and reports the empty text.
    void clear();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Box;
    class ClearButton;

    void textChanged();

    Box* m_box;
    ClearButton* m_clear;
    std::function<void(const QString&)> m_onChanged;
    bool m_autofocus = false;
    bool m_focusedOnce = false;
};

} // namespace ravolin
