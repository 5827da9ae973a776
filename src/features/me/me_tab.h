#pragma once

#include "core/state/consumer_widget.h"
#include "core/ui/navigation.h"
#include "features/people/ui/profile_tab.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class AccountActions;
class ChatRepository;
class FormErrorText;
class ListSectionRow;
class PageHeaderBar;
class ProfileCompletenessCard;
class RvIconButton;
class SubmitGuard;
class UnreadBadge;
class UserProfileHeader;
struct UserAccount;

// The own profile's page on tab of its branch ("/home/me/user?id=" + id + "&tab=" +
// the tab's name), where "See all" leads.
void openOwnProfileTab(const Navigation& navigation, qint64 userId, ProfileTab tab);

// Whether the own presence shows as online: only while the user shows it, a chat
// repository exists and its connection is online. It follows the repository it was last
// asked about and calls onChange when that one's notice turns the answer round (the
// room list and typing marks notify far more often than the connection changes).
class OwnPresenceBuilder final {
public:
    explicit OwnPresenceBuilder(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}
    ~OwnPresenceBuilder();
    OwnPresenceBuilder(const OwnPresenceBuilder&) = delete;
    OwnPresenceBuilder& operator=(const OwnPresenceBuilder&) = delete;

    bool online(const std::shared_ptr<ChatRepository>& repository, bool showPresence);

private:
    bool onlineNow() const;

    std::function<void()> m_onChange;
    std::shared_ptr<ChatRepository> m_followed;
    QMetaObject::Connection m_changed;
    bool m_showPresence = true;
    bool m_online = false;
};

// The root page of the me branch: the own profile's header with its counters and tabs
// (recent posts, photos and videos, about), the card that asks to complete the profile
// while it is incomplete, the entries to friends, requests, blocked people, saved posts,
// settings and the legal pages, and the two account actions, one at a time under the
// tab's submit guard. It fills its photo preview page by page, and refreshes the own
// posts when the app comes back to the front.
class MeTab final : public ConsumerWidget {
    Q_OBJECT
public:
    // The content's widest; wider windows centre it.
    static constexpr int kMaxWidth = 720;
    // The items the previews show at most: photos and videos, and posts.
    static constexpr int kMediaPreviewItems = 7;
    static constexpr int kPostPreviewItems = 2;

    explicit MeTab(QWidget* parent);
    ~MeTab() override;

    ProfileTab tab() const { return m_tab; }
    void selectTab(ProfileTab tab);
    SubmitGuard& guard() const { return *m_guard; }
    bool deleteRunning() const;

    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount();
    // The own posts again, when signed in and their list exists; a failure is ignored.
    void refreshOnResume();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    struct Rows;

    void loadMoreMediaIfShort(qint64 userId);
    void showBody(const UserAccount& account);
    QWidget* makeBody(const UserAccount& account);
    void showRows(const std::optional<int>& friendCount, int requestCount);
    void openLegalPage(bool terms);

    ProfileTab m_tab = ProfileTab::posts;
    SubmitGuard* m_guard;
    AccountActions* m_actions;
    OwnPresenceBuilder m_presence;

    QScrollArea* m_scroll;
    PageHeaderBar* m_pageHeader;
    RvIconButton* m_settingsButton;
    UserProfileHeader* m_header;
    QVBoxLayout* m_bodyHolder;
    QWidget* m_body = nullptr;
    QString m_bodyShown;
    QWidget* m_belowBody;
    ProfileCompletenessCard* m_completeness;
    QWidget* m_completenessGap;
    std::unique_ptr<Rows> m_rows;
    FormErrorText* m_error;
};

} // namespace ravolin
