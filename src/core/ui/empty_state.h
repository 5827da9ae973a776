#pragma once

#include "core/ui/app_icon.h"

#include <QWidget>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace ravolin {

class ThemedText;

// A centred empty state: the icon on a soft accent circle, the title, an optional
// message and an optional action. The title is strong when a message follows it and
// quiet when it stands alone.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(AppIcon icon, const QString& title, const QString& message = {}, QWidget* action = nullptr,
               QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setAction(QWidget* action);
    ThemedText* titleLabel() const { return m_title; }
    ThemedText* messageLabel() const { return m_message; }
    QWidget* action() const { return m_action; }

private:
    class IconCircle;

    void restyleTitle();

    ThemedText* m_title;
    ThemedText* m_message;
    QWidget* m_action = nullptr;
    QVBoxLayout* m_column;
};

// An error in place of content: the message as an empty state's title and, when there
// is a retry action, a tonal "Try again" button.
class ErrorRetryView final : public EmptyState {
    Q_OBJECT
public:
    ErrorRetryView(const QString& message, std::function<void()> onRetry, AppIcon icon = AppIcon::errorOutline,
                   QWidget* parent = nullptr);

    QPushButton* retryButton() const { return m_retry; }

protected:
    bool event(QEvent* event) override;

private:
    QPushButton* m_retry = nullptr;
};

} // namespace ravolin
