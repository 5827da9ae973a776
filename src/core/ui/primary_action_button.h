#pragma once

#include "core/ui/auth_button.h"

namespace ravolin {

class ProgressSpinner;

// The main button of a form. It can be pressed only while enabled, not busy and without
// a countdown. While busy it shows a small progress indicator; while a countdown runs,
// "Try again in N s"; otherwise its label and icon.
class PrimaryActionButton final : public AuthButton {
    Q_OBJECT
public:
    PrimaryActionButton(const QString& label, std::function<void()> action, const QString& key = QStringLiteral("submit"),
                        std::optional<AppIcon> icon = std::nullopt, QWidget* parent = nullptr);

    void setBusy(bool busy);
    void setCountdown(int seconds);
    void setActionEnabled(bool enabled);
    bool isBusy() const { return m_busy; }
    int countdown() const { return m_countdown; }
    // Whether a press runs the action now.
    bool canPress() const { return m_enabled && !m_busy && m_countdown < 1; }

    ProgressSpinner* spinner() const { return m_spinner; }
    // What the button shows in place of its label, or its label.
    QString shownText() const;

    // "Try again in N s" in the texts in force at context.
    static QString countdownText(const QWidget* context, int seconds);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintContent(QPainter& painter, const QRectF& box, const QColor& color) override;

private:
    void refresh();

    std::function<void()> m_action;
    ProgressSpinner* m_spinner;
    std::optional<AppIcon> m_icon;
    bool m_busy = false;
    bool m_enabled = true;
    int m_countdown = 0;
};

} // namespace ravolin
