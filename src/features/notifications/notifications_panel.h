#pragma once

#include "core/state/consumer_widget.h"
#include "features/notifications/activity_items.h"
#include "features/notifications/chat_repository_follower.h"

#include <QCoroTask>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class EmptyState;
class ListSectionRow;
class PageHeaderBar;
class RvIconButton;
class ThemedText;

// The notifications panel ("/home/notifications"): the activity items as tiles to open,
// the missed calls to call back, "Mark all read" and the way to the notification
// settings. On a wide window it is a centred card over the page below (presses beside it
// go to the barrier); on a narrow one a full page. Opening it reads the missed calls
// again.
class NotificationsPanel final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit NotificationsPanel(QWidget* parent);

    const QList<ActivityItem>& items() const { return m_items; }
    bool isWide() const;
    // Whether "Mark all read" has anything to do: unread chats of a repository, or a
    // missed call.
    bool canMarkAllRead() const;
    // The card's place in the panel on a wide window; the whole panel on a narrow one.
    QRect cardRect() const;

    void openItem(const ActivityItem& item);
    void openMissedCall(const DirectCallLogEntry& entry);
    QCoro::Task<> callBack(DirectCallLogEntry entry);
    QCoro::Task<> markAllRead();
    void openSettings();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showTexts();
    void showItems(bool callsCanStart);
    QWidget* makeTile(const ActivityItem& item, bool callsCanStart);
    void layOut();
    void close();

    ChatRepositoryFollower m_rooms;
    QList<ActivityItem> m_items;
    // What the tiles were last made of, so that an unchanged list keeps them.
    QList<ActivityItem> m_shownItems;
    bool m_shownCallsCanStart = false;
    bool m_shownMongolian = false;

    QWidget* m_page;
    PageHeaderBar* m_header;
    RvIconButton* m_back;
    RvIconButton* m_close;
    QWidget* m_countRow;
    ThemedText* m_count;
    QPushButton* m_markAllRead;
    QScrollArea* m_list;
    QWidget* m_tiles;
    QVBoxLayout* m_tileColumn;
    EmptyState* m_empty;
    ListSectionRow* m_settings;
};

} // namespace ravolin
