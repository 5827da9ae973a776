#pragma once

#include "core/state/consumer_widget.h"
#include "features/notifications/chat_repository_follower.h"


namespace ravolin {

class NotificationsBellButton;

// The bell of the chats tab's narrow header: it counts the activity items, following the
// rooms and the activity inputs while it shows, and pushes the notifications panel.
class ActivityBell final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit ActivityBell(QWidget* parent);

    NotificationsBellButton* button() const { return m_button; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void rebuild() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    NotificationsBellButton* m_button;
    ChatRepositoryFollower m_rooms;
};

} // namespace ravolin
