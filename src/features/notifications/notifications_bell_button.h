#pragma once

#include <QWidget>
#include <functional>

namespace ravolin {

class RvIconButton;
class UnreadBadge;

// The bell that opens the notifications: an outlined icon button labelled
// "Notifications", and, from a count of 1, ", n unread" after the label and a compact
// badge (key "notificationsBellBadge") on its top end corner that takes no taps.
class NotificationsBellButton final : public QWidget {
    Q_OBJECT
public:
    NotificationsBellButton(int count, std::function<void()> action, QWidget* parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    RvIconButton* button() const { return m_button; }
    UnreadBadge* badge() const { return m_badge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();

    int m_count;
    RvIconButton* m_button;
    UnreadBadge* m_badge;
};

} // namespace ravolin
