#pragma once

#include "core/settings/push_permission_access.h"
#include "core/state/consumer_widget.h"
#include "features/me/settings_section.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace ravolin {

class FormErrorText;
class ListSectionRow;
class PageHeaderBar;
class RvIconButton;
class SettingsSectionPanel;
class SettingsSectionTile;
class SubmitGuard;
class ThemedText;

// "/home/me/settings" (query "section") and "/home/notifications/settings": every
// preference of the user, in four sections. A window narrower than 1100 px shows the
// list of sections, or one section as a page of its own; a wider one shows the list on
// the left and the chosen section (the account without one) beside it. The presence
// switch, the password link and the deletion run one at a time under the screen's
// submit guard, which shows their failures under the panel; the notification switches,
// the theme and the language are stored at once, and a write that fails is logged and
// leaves them showing the stored value. The screen keeps no copy of any setting; the
// push permission is read again whenever the app comes back to the front, so that a
// change made in the system's settings shows.
class SettingsScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    enum class Layout { list, page, wide };

    // section: the route's "section" text, none when absent.
    SettingsScreen(std::optional<QString> section, QWidget* parent);
    ~SettingsScreen() override;

    Layout layout() const { return m_layout; }
    // The section whose panel shows; none on the list.
    std::optional<SettingsSection> shownSection() const;
    const std::optional<QString>& busyKey() const { return m_busyKey; }
    SubmitGuard& guard() const { return *m_guard; }

    // Runs action under the submit guard with key as the busy key, which is cleared
    // again however it ends; true when the action ran and succeeded.
    QCoro::Task<bool> runWithBusyKey(QString key, std::function<QCoro::Task<>()> action);
    QCoro::Task<> sendPasswordLink(QString email);
    QCoro::Task<> setShowPresence(bool show);
    QCoro::Task<> deleteAccount();
    // The push row: a permission not asked yet is asked for, else the system's
    // notification settings open; the row shows what came of it.
    QCoro::Task<> onPushRowTapped(PushAuthorization shown);

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showLayout(Layout layout, std::optional<SettingsSection> section);
    QWidget* buildList();
    QWidget* buildPage(SettingsSection section);
    QWidget* buildWide(SettingsSection section);
    // The section's panel with the guard's error line under it.
    QWidget* buildSectionPanel(SettingsSection section);
    PageHeaderBar* buildHeader(bool withBack);
    RvIconButton* backButton();
    void goBack();
    // Stores a setting; a failure is logged and the controls show the stored value again.
    void saveSetting(std::function<QCoro::Task<>()> setter);
    QCoro::Task<> redrawAfter(std::function<QCoro::Task<>()> setter);

    std::optional<QString> m_sectionText;
    SubmitGuard* m_guard;
    std::optional<QString> m_busyKey;

    Layout m_layout = Layout::list;
    std::optional<SettingsSection> m_shownSection;
    bool m_built = false;
    QVBoxLayout* m_page;
    QWidget* m_content = nullptr;
    // The parts of the shown layout; null when it has none of them.
    PageHeaderBar* m_header = nullptr;
    ThemedText* m_pageTitle = nullptr;
    RvIconButton* m_back = nullptr;
    QList<ListSectionRow*> m_sectionRows;
    QList<SettingsSectionTile*> m_tiles;
    SettingsSectionPanel* m_panel = nullptr;
    FormErrorText* m_error = nullptr;
};

} // namespace ravolin
