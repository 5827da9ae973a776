#pragma once

#include "core/ui/tap_target.h"
#include "features/chat/records/media_link.h"
#include "features/people/ui/profile_tab.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace ravolin {

class CachedImageLoader;
class Divider;
class ProfileAvatar;
class RvIconButton;
class ThemedText;

// Paints the profile's band: three hard colour bands on a line turned by 30 degrees, and
// a white half-clear circle at 82 % of the width and 25 % of the height.
void paintProfileBackdrop(QPainter& painter, const QRectF& band);

// The band across the top of a profile header; never read to accessibility.
class ProfileBackdrop final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileBackdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A counter's label: in English one for a count of 1, many otherwise; Mongolian has one
// form.
QString profileStatLabel(const QWidget* context, qint64 count, const QString& one, const QString& many, const QString& mongolian);

// One counter of a profile: its value in bold, then its label, muted.
struct ProfileStat {
    QString value;
    QString label;
    QString key;
};

// One tab of the tab bar ("profileTab-" + the tab's name): its label on one line, accent
// and underlined ("profileTabLine") while selected, muted otherwise.
class ProfileTabChip final : public TapTarget {
    Q_OBJECT
public:
    explicit ProfileTabChip(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    ThemedText* label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ThemedText* m_label;
    QWidget* m_line;
    bool m_selected = false;
};

// Posts, Media and About in equal widths. A tap calls back with its tab, also when that
// tab is already the selected one.
class ProfileTabBar final : public QWidget {
    Q_OBJECT
public:
    ProfileTabBar(ProfileTab selected, std::function<void(ProfileTab tab)> onChanged, QWidget* parent = nullptr);

    void setSelected(ProfileTab selected);
    ProfileTab selected() const { return m_selected; }
    ProfileTabChip* chip(ProfileTab tab) const;

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();

    ProfileTab m_selected;
    QList<ProfileTabChip*> m_chips;
};

// What a profile header shows; every part but the id and the name may be left out.
struct ProfileHeaderContent {
    qint64 userId = 0;
    QString name;
    std::optional<MediaLink> photo;
    std::optional<QString> photoLabel;
    std::optional<QString> email;
    std::optional<QString> bio;
    bool online = false;
    // Adds "Edit profile".
    std::function<void()> onEdit;
    QList<ProfileStat> stats;
};

// The card at the top of a profile: the band, the avatar over its lower edge beside the
// name on its plate, "Active now" and the e-mail, the bio (as given, untrimmed) and the
// actions, the counters, and the tab bar. It holds no state: the page sets what it shows.
class UserProfileHeader final : public QWidget {
    Q_OBJECT
public:
    // The most a band is high.
    static constexpr int kBandHeight = 112;
    static constexpr int kAvatarSize = 84;

    UserProfileHeader(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    void setContent(const ProfileHeaderContent& content);
    // The controls under the bio; the header takes ownership. Empty: none.
    void setActions(QWidget* actions);
    // The tab strip at the bottom; the header takes ownership. Null: none.
    void setTabBar(ProfileTabBar* tabBar);

    ProfileBackdrop* backdrop() const { return m_backdrop; }
    ProfileAvatar* avatar() const { return m_avatar; }
    ProfileTabBar* tabBar() const { return m_tabBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void retranslate();
    void showStats(const QList<ProfileStat>& stats);
    void refreshBodyVisibility();

    ProfileBackdrop* m_backdrop;
    ProfileAvatar* m_avatar;
    ThemedText* m_name;
    QWidget* m_namePlate;
    ThemedText* m_activeNow;
    ThemedText* m_email;
    RvIconButton* m_edit;
    std::function<void()> m_onEdit;
    ThemedText* m_bio;
    QVBoxLayout* m_actionsHolder;
    QWidget* m_actions = nullptr;
    Divider* m_statsLine;
    QWidget* m_statsStrip;
    QHBoxLayout* m_statsRow;
    QList<ProfileStat> m_shownStats;
    Divider* m_tabLine;
    QVBoxLayout* m_tabHolder;
    ProfileTabBar* m_tabBar = nullptr;
};

} // namespace ravolin
