#pragma once

#include "core/async/cancel_token.h"
#include "core/state/consumer_widget.h"
#include "core/ui/modal_sheet.h"
#include "features/chat/records/chat_message.h"
#include "features/people/friend_actions.h"
#include "features/people/ui/profile_access.h"
#include "features/people/ui/profile_header.h"
#include "features/people/ui/profile_tab.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class ChatRepository;
class FormErrorText;
class PrimaryActionButton;
class ProgressSpinner;
class ProfileTabBar;
class RvIconButton;
class SectionHeader;
class SubmitGuard;
class ThemedText;
class UserProfileHeader;

// A photo or video of the direct room with the user, with its message.
using ProfileSharedMedia = std::pair<ChatMessage, ChatMedia>;

// The photos and videos of messages from the newest message to the oldest, each
// message's in their order; deleted messages left out.
QList<ProfileSharedMedia> sharedMediaItems(const QList<ChatMessage>& oldestFirst);

// All profile pages share one cancel token: every request a page starts carries it.
inline const QString kProfileScreenKey = QStringLiteral("user-profile");

// The page of one user, the signed-in one's own or anyone else's: the header with the
// friendship buttons, "Send a message" and the menu; the photos and videos of the direct
// room it was opened from; and the Posts, Media and About tabs. What it shows follows
// profileAccess. A friendship change shows at once (optimistic) until the user's record
// comes again.
class UserProfileScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    struct Parameters {
        std::optional<User> initialUser;
        std::optional<qint64> userId;
        std::optional<qint64> chatRoomId;
        std::optional<ProfileTab> initialTab;
    };
    using FriendAction = QCoro::Task<Friendship> (FriendActionsNotifier::*)(qint64, std::optional<CancelToken>);

    UserProfileScreen(Parameters parameters, QWidget* parent);
    ~UserProfileScreen() override;

    // The user id given, else the initial user's; none without either.
    std::optional<qint64> userId() const;
    const std::optional<qint64>& chatRoomId() const { return m_parameters.chatRoomId; }
    const std::optional<User>& initialUser() const { return m_parameters.initialUser; }
    ProfileTab selectedTab() const { return m_tab; }
    const std::optional<Friendship>& optimisticFriendship() const { return m_optimistic; }
    const QList<ProfileSharedMedia>& sharedMedia() const { return m_sharedMedia; }
    SubmitGuard& guard() const { return *m_guard; }

    void selectTab(ProfileTab tab);
    // One of the friend actions, under the submit guard; its friendship shows at once.
    QCoro::Task<> runFriendAction(FriendAction action);
    // The page's question; false at once while another one is open.
    QCoro::Task<bool> confirm(ConfirmDialog dialog);
    QCoro::Task<> confirmCancelRequest();
    QCoro::Task<> confirmUnfriend();
    QCoro::Task<> blockFromMenu();
    QCoro::Task<> sendMessage();
    void onMenuSelected(const QString& value);
    QCoro::Task<> loadSharedMedia();
    QCoro::Task<> openSharedMedia(ChatMessage message, ChatMedia media);

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    struct ActionsBlock;

    CancelToken cancelToken();
    void onRoomChanged();
    void loadMoreOnScroll();
    void scheduleMediaFill();
    int remainingBelowView() const;
    void showActions(const ProfileAccess& access, std::optional<Friendship> friendship, bool showLoadError);
    void showMenu(const ProfileAccess& access, bool recordKnown);
    void showSharedMedia();
    void showTabContent(const ProfileAccess& access, const User& user, bool own);
    QList<ProfileStat> stats(const ProfileAccess& access, const User& user, bool own) const;

    Parameters m_parameters;
    ProfileTab m_tab;
    std::optional<Friendship> m_optimistic;
    QList<ProfileSharedMedia> m_sharedMedia;
    std::optional<qint64> m_seenRevision;
    std::shared_ptr<ChatRepository> m_repository;
    QMetaObject::Connection m_roomChanged;
    std::optional<qint64> m_loadMoreUserId;
    bool m_dialogOpen = false;
    SubmitGuard* m_guard;

    RvIconButton* m_back;
    ThemedText* m_title;
    RvIconButton* m_menuButton;
    QMenu* m_menu;
    QStringList m_menuShown;
    QWidget* m_centre;
    ThemedText* m_unavailable;
    ProgressSpinner* m_spinner;
    QWidget* m_loadError;
    FormErrorText* m_loadErrorText;
    QPushButton* m_loadRetry = nullptr;
    QScrollArea* m_scroll;
    UserProfileHeader* m_header;
    std::unique_ptr<ActionsBlock> m_actions;
    SectionHeader* m_sharedHeader;
    ThemedText* m_sharedCount;
    QVBoxLayout* m_sharedHolder;
    QWidget* m_sharedGrid = nullptr;
    QList<ProfileSharedMedia> m_shownMedia;
    QVBoxLayout* m_tabHolder;
    QWidget* m_tabContent = nullptr;
    QString m_tabContentShown;
};

} // namespace ravolin
