#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace ravolin {

class ProgressSpinner;
class ThemedText;

// The outlined button of the delete card, in the danger colour: a bin and the label, or
// a small spinner in place of the bin while busy. Announced with its label.
class DangerOutlinedButton final : public QAbstractButton {
    Q_OBJECT
public:
    DangerOutlinedButton(const QString& key, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    ProgressSpinner* spinner() const { return m_spinner; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF contentBox() const;

    ProgressSpinner* m_spinner;
    bool m_busy = false;
};

// The card of the account deletion, in the danger style: the title, the text under it
// and the delete button, which takes no presses while the card is not enabled.
class DeleteAccountCard final : public QWidget {
    Q_OBJECT
public:
    DeleteAccountCard(const QString& buttonKey, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& text, const QString& buttonLabel);
    void setBusy(bool busy);
    void setActionEnabled(bool enabled);
    DangerOutlinedButton* button() const { return m_button; }
    ThemedText* titleLabel() const { return m_title; }
    ThemedText* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedText* m_title;
    ThemedText* m_text;
    DangerOutlinedButton* m_button;
};

} // namespace ravolin
