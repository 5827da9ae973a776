#pragma once

#include "app/home/home_tab.h"
#include "features/chat/records/media_link.h"

#include <QAbstractButton>
#include <QList>
#include <functional>
#include <optional>

namespace ravolin {

class CachedImageLoader;
class ProfileAvatar;
class SelectionFade;
class UnreadBadge;

// An entry of the side panel: icon (with an unread badge over its corner when the count is
// above 0) and label in a rounded box; the selected entry is filled with the soft accent.
// A change of selection fades the fill and the colours over 160 ms on the ease-out curve.
class SidebarNavItem final : public QAbstractButton {
    Q_OBJECT
public:
    SidebarNavItem(const QString& key, QWidget* parent = nullptr);

    void setEntry(AppIcon icon, const QString& label, int badgeCount, bool selected);
    bool isSelected() const { return m_selected; }
    // How far the selected look shows, from 0 to 1.
    qreal selectionLevel() const;
    UnreadBadge* badge() const { return m_badge; }
    const QString& label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppIcon m_icon = AppIcon::chat;
    QString m_label;
    bool m_selected = false;
    // Made with the first entry.
    SelectionFade* m_fade = nullptr;
    UnreadBadge* m_badge;
};

// The user's card at the foot of the side panel (key "sidebarProfile"): avatar
// ("sidebarAvatar"), name, e-mail and a chevron; a tap opens the profile tab.
class SidebarProfileCard final : public QAbstractButton {
    Q_OBJECT
public:
    SidebarProfileCard(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    void setProfile(const QString& name, const QString& email, qint64 userId, const std::optional<MediaLink>& avatar);
    const QString& name() const { return m_name; }
    const QString& email() const { return m_email; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF textBox() const;

    ProfileAvatar* m_avatar;
    QString m_name;
    QString m_email;
};

// What the side panel shows and does.
struct SidePanelData {
    // −1 for none (while the settings show).
    int selectedIndex = -1;
    QList<HomeTab> tabs;
    int notificationCount = 0;
    bool settingsSelected = false;
    QString profileName;
    QString profileEmail;
    qint64 userId = 0;
    std::optional<MediaLink> avatar;
};

// The fixed column of wide windows, 232 px on the surface colour: the brand mark, the
// four tabs, Search and Notifications, then at the foot Settings and the profile card.
// It scrolls when the window is too low for it.
class HomeSidePanel final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int index)> onSelect;
        std::function<void()> onSearch;
        std::function<void()> onNotifications;
        std::function<void()> onSettings;
        std::function<void()> onProfile;
    };

    HomeSidePanel(std::shared_ptr<CachedImageLoader> mediaCache, Actions actions, QWidget* parent = nullptr);

    void setData(const SidePanelData& data);
    SidebarNavItem* tabItem(int index) const { return m_tabs.value(index); }
    SidebarNavItem* searchItem() const { return m_search; }
    SidebarNavItem* notificationsItem() const { return m_notifications; }
    SidebarNavItem* settingsItem() const { return m_settings; }
    SidebarProfileCard* profileCard() const { return m_profile; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
    QList<SidebarNavItem*> m_tabs;
    SidebarNavItem* m_search;
    SidebarNavItem* m_notifications;
    SidebarNavItem* m_settings;
    SidebarProfileCard* m_profile;
};

} // namespace ravolin
