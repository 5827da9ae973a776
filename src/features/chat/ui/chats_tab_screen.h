#pragma once

#include "core/state/consumer_widget.h"
#include "features/chat/ui/chat_list_view.h"
#include "features/chat/ui/room_list_rules.h"

#include <QMetaObject>
#include <memory>

class QPushButton;

namespace ravolin {

class ChatFilterChips;
class ChatRepository;
class EmptyState;
class PageHeaderBar;
class QuickChatsRow;
class RvIconButton;
class SearchField;
class SectionHeader;
class ThemedText;

// The chats tab ("/home/chats"): every room of the signed-in user, live. A search field,
// the filter chips, the quick chats row and "Mark all read" above the rooms; "No chats
// yet" while there is none.
class ChatsTabScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit ChatsTabScreen(QWidget* parent);
    ~ChatsTabScreen() override;

    ChatsFilter filter() const { return m_filter; }
    void setFilter(ChatsFilter filter);
    QString searchText() const;
    QCoro::Task<> markAllRead();

    ChatListView* list() const { return m_list; }
    ChatListModel* model() const { return m_model; }
    SearchField* searchField() const { return m_search; }
    QuickChatsRow* quickChats() const { return m_quick; }
    bool isShowingEmptyPage() const;

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The header's actions: Search, the bell (when the app gives one) and New chat on
    // narrow windows, New group and Find people on wide ones.
    struct HeaderActions {
        RvIconButton* search;
        QWidget* bell;
        RvIconButton* newChat;
        RvIconButton* newGroup;
        RvIconButton* findPeople;
    };
    HeaderActions makeHeaderActions();
    void followRepository(std::shared_ptr<ChatRepository> repository);
    void showRooms();
    void showTexts();
    void openRoom(qint64 roomId);
    // The new group flow, from the header and from the quick chats row.
    void openNewGroup();

    std::shared_ptr<ChatRepository> m_repository;
    QMetaObject::Connection m_repositoryChanged;
    ChatsFilter m_filter = ChatsFilter::all;

    ChatListModel* m_model;
    ChatListView* m_list;
    QWidget* m_header;
    PageHeaderBar* m_headerBar;
    HeaderActions m_listActions;
    QWidget* m_connectingHolder;
    ThemedText* m_connecting;
    SearchField* m_search;
    ChatFilterChips* m_chips;
    QuickChatsRow* m_quick;
    SectionHeader* m_recent;
    QPushButton* m_markAllRead;
    EmptyState* m_noMatch;

    QWidget* m_emptyPage;
    PageHeaderBar* m_emptyHeader;
    HeaderActions m_emptyActions;
    EmptyState* m_noChats;
};

} // namespace ravolin
