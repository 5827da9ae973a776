#pragma once

#include "core/async/cancel_token.h"
#include "core/state/consumer_widget.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/records/chat_message.h"
#include "features/chat/ui/group_rules.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace ravolin {

class ChatRepository;
class GroupActionButton;
class ListSection;
class ListSectionRow;
class PersonTile;
class ProfileAvatar;
class RvIconButton;
class SectionHeader;
class SettingsSwitch;
class ThemedText;

// A photo or video shared in a room, with the message it came in.
using SharedMediaItem = std::pair<ChatMessage, ChatMedia>;

// The photos and videos of messages, in message order; deleted messages left out.
QList<SharedMediaItem> sharedMediaOf(const QList<ChatMessage>& messages);

// "/home/chats/group?id=": one group's page. It shows the group's photo, name and
// members with their roles, the photos and videos shared in it, the mute state, and the
// actions my role allows: renaming, the photo, adding members, member roles and removal,
// leaving, removing a group I left from the chats, and reporting the group. Every change
// goes through the chat repository; the page follows the stored room.
class GroupInfoScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    GroupInfoScreen(qint64 roomId, QWidget* parent);
    ~GroupInfoScreen() override;

    qint64 roomId() const { return m_roomId; }
    const std::optional<ChatRoom>& room() const { return m_room; }
    bool isBusy() const { return m_busy; }
    const QList<SharedMediaItem>& sharedMedia() const { return m_sharedMedia; }

    // Runs one action at a time: false at once while another runs or without a
    // repository; a failure is told in a snack bar (mapped by errorText when it gives a
    // text) and answers false.
    using Action = std::function<QCoro::Task<>(std::shared_ptr<ChatRepository> repository)>;
    using ErrorMapper = std::function<std::optional<QString>(const std::exception_ptr& failure)>;
    QCoro::Task<bool> runAction(Action action, ErrorMapper errorText = {});
    // A dialog with message, "Cancel" and confirmLabel ("confirm"); true only on confirm.
    QCoro::Task<bool> confirm(QString message, QString confirmLabel);

    QCoro::Task<> renameGroup();
    QCoro::Task<> changePhoto();
    QCoro::Task<> removePhoto();
    QCoro::Task<> addMembers();
    QCoro::Task<> showMemberActions(RoomMember member);
    QCoro::Task<> leaveGroup();
    QCoro::Task<> removeFromChats();
    QCoro::Task<> reportGroup();
    QCoro::Task<> openMute();
    QCoro::Task<> openSharedMedia(ChatMessage message, ChatMedia media);

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void onRepositoryChanged();
    QCoro::Task<> load();
    QCoro::Task<> refreshFromServer();
    void buildBody();
    void showMembers(const ChatRoom& room, qint64 myId);
    bool isInGroup() const;
    CancelToken cancelToken();

    qint64 m_roomId;
    std::shared_ptr<ChatRepository> m_repository;
    std::optional<ChatRoom> m_room;
    bool m_busy = false;
    QList<SharedMediaItem> m_sharedMedia;
    std::optional<qint64> m_seenRevision;
    QMetaObject::Connection m_repositoryChanged;

    RvIconButton* m_back;
    ThemedText* m_barTitle;
    QWidget* m_body = nullptr;
    ProfileAvatar* m_avatar = nullptr;
    ThemedText* m_title = nullptr;
    ThemedText* m_memberLine = nullptr;
    QWidget* m_manageRow = nullptr;
    GroupActionButton* m_rename = nullptr;
    GroupActionButton* m_changePhoto = nullptr;
    GroupActionButton* m_removePhoto = nullptr;
    SectionHeader* m_sharedHeader = nullptr;
    ThemedText* m_sharedCount = nullptr;
    QVBoxLayout* m_sharedHolder = nullptr;
    QWidget* m_sharedGrid = nullptr;
    // What the grid shows now: made anew only when it changes.
    QList<SharedMediaItem> m_shownMedia;
    ListSection* m_muteSection = nullptr;
    ListSectionRow* m_muteRow = nullptr;
    SettingsSwitch* m_muteSwitch = nullptr;
    ListSection* m_leftSection = nullptr;
    ThemedText* m_leftNote = nullptr;
    ListSectionRow* m_removeChat = nullptr;
    SectionHeader* m_membersHeader = nullptr;
    QVBoxLayout* m_membersHolder = nullptr;
    ListSection* m_members = nullptr;
    PersonTile* m_addMembers = nullptr;
    ListSection* m_actions = nullptr;
    ListSectionRow* m_leave = nullptr;
    ListSectionRow* m_report = nullptr;
    // What the member rows show now: rebuilt only when it changes.
    QList<RoomMember> m_shownMembers;
    QString m_shownLanguage;
};

} // namespace ravolin
