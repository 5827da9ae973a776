/*
 * Builds two pages once, the room list with its header and the page for no chats, then fills them
 * again on each rebuild. Typing in the search field, choosing a filter, resizing, a language
 * change and the repository's changed signal do no work themselves but request a rebuild. The
 * rebuild first follows the current repository, then sets the texts, then shows the rooms. That
 * last step picks the page and turns rooms, filter and search text into entries for the list
 * model. Widgets are created with empty texts, so nothing is readable until a rebuild has found
 * the localizations.
 */
#include "features/chat/ui/chats_tab_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/ui/empty_state.h"
#include "core/ui/navigation.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/search_field.h"
#include "core/ui/section_header.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/calls/live_group_call_of.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_list_entries.h"
#include "features/chat/ui/chats_header_bell.h"
#include "features/chat/ui/chats_tab_parts.h"
#include "features/chat/ui/new_conversation_sheet.h"
#include "features/media/media_cache_manager.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The window width from which the tab shows its wide header.
constexpr int kWideWidth = 1100;

QString pick(const QWidget* widget, const QString& english, const QString& mongolian) {
    return localizedText(widget, english, mongolian);
}

// The padding belongs to the box and not to the child, so hiding the box also removes the space
// around the child. The box has no parent until the caller adds it to a layout.
QWidget* holder(const QString& key, QWidget* child, const QMargins& padding) {
    auto* box = new QWidget;
    box->setObjectName(key);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->addWidget(child);
    return box;
}

// The actions in header order; the bell only when the app gave one.
template <typename Actions>
QList<QWidget*> headerWidgets(const Actions& actions) {
    // This is a template because HeaderActions is a private type of the screen, which a free
    // function cannot name; deduction gets around that.
    QList<QWidget*> widgets{actions.search};
    if (actions.bell) {
        widgets.append(actions.bell);
    }
    // New chat and New group both go into the header although they are not shown together;
    // showRooms picks between them by window width.
    widgets.append({actions.newChat, actions.newGroup, actions.findPeople});
    return widgets;
}

} // namespace

ChatsTabScreen::ChatsTabScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("ChatsTabScreen"));
    const std::shared_ptr<CachedImageLoader> mediaCache = container().read(mediaCacheManagerProvider);

    // The header actions are made twice, here and for the empty page, because a widget can sit in
    // one parent at a time and both pages have a header.
    m_listActions = makeHeaderActions();
    m_headerBar = new PageHeaderBar(QString(), QString(), headerWidgets(m_listActions));
    m_connecting = new ThemedText(QString(), TextStyle(11), PaletteRole::textSecondary);
    m_connecting->setObjectName(QStringLiteral("connecting"));
    m_connectingHolder = holder(QStringLiteral("connectingSliver"), m_connecting, QMargins(20, 0, 20, 6));
    m_search = new SearchField(QString());
    m_search->setObjectName(QStringLiteral("chatSearch"));
    m_search->setOnChanged([this](const QString&) { requestRebuild(); });
    // Key events go to the inner line edit that has the focus, so the filter for Escape has to sit
    // there and not on the search field around it.
    m_search->lineEdit()->installEventFilter(this);
    m_chips = new ChatFilterChips([this](ChatsFilter filter) { setFilter(filter); });
    m_chips->setObjectName(QStringLiteral("filtersSliver"));
    m_quick = new QuickChatsRow(mediaCache, [this](qint64 roomId) { openRoom(roomId); }, [this] { openNewGroup(); });
    m_markAllRead = new QPushButton;
    m_markAllRead->setObjectName(QStringLiteral("markAllRead"));
    setButtonVariant(m_markAllRead, ButtonVariant::text);
    // A click handler cannot wait for a coroutine, so the task is detached and carries a label for
    // what failed.
    connect(m_markAllRead, &QPushButton::clicked, this, [this] { detach(markAllRead(), QStringLiteral("chats not marked read")); });
    m_recent = new SectionHeader(QString(), m_markAllRead, QMargins(20, 12, 12, 4));

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("chatsHeader"));
    auto* column = new QVBoxLayout(m_header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_headerBar);
    column->addWidget(m_connectingHolder);
    column->addWidget(holder(QStringLiteral("searchSliver"), m_search, QMargins(16, 8, 16, 8)));
    column->addWidget(m_chips);
    column->addWidget(m_quick);
    column->addWidget(m_recent);

    m_noMatch = new EmptyState(AppIcon::chat, QString(), QString());
    m_noMatch->setObjectName(QStringLiteral("noChatMatch"));
    m_model = new ChatListModel(this);
    m_list = new ChatListView(mediaCache);
    m_list->setModel(m_model);
    m_list->setHeader(m_header);
    m_list->setFooter(m_noMatch);
    m_list->setOnOpen([this](qint64 roomId) { openRoom(roomId); });

    m_emptyActions = makeHeaderActions();
    m_emptyHeader = new PageHeaderBar(QString(), QString(), headerWidgets(m_emptyActions));
    m_noChats = new EmptyState(AppIcon::chat, QString(), QString());
    m_noChats->setObjectName(QStringLiteral("noChats"));
    m_emptyPage = new QWidget;
    m_emptyPage->setObjectName(QStringLiteral("ChatsEmptyPage"));
    auto* emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(m_emptyHeader);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_noChats, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_list, 1);
    page->addWidget(m_emptyPage, 1);
    // Both pages share one layout with the same stretch, so one of them has to be hidden at a
    // time; showRooms switches them from here on.
    m_emptyPage->hide();
    // This has to come last, since a rebuild touches widgets of both pages.
    rebuildNow();
}

ChatsTabScreen::~ChatsTabScreen() {
    // The repository is shared and can outlive the screen. Cutting the connection here keeps a
    // late change from requesting a rebuild while the members are being destroyed.
    disconnect(m_repositoryChanged);
}

ChatsTabScreen::HeaderActions ChatsTabScreen::makeHeaderActions() {
    HeaderActions actions;
    actions.search = new RvIconButton(AppIcon::search, QString(), [this] { read(navigationProvider).push(QStringLiteral("/home/search")); },
                                      RvIconButtonVariant::outlined);
    actions.search->setObjectName(QStringLiteral("chatsSearch"));
    const ChatsHeaderBellFactory& bell = read(chatsHeaderBellProvider);
    // The factory may be empty and may also return null. Either way bell is null, which is why its
    // users test it first.
    actions.bell = bell ? bell(this) : nullptr;
    if (actions.bell) {
        actions.bell->setObjectName(QStringLiteral("chatsNotifications"));
    }
    actions.newChat = new RvIconButton(AppIcon::edit, QString(), [this] { showNewConversationSheet(this, container()); });
    actions.newChat->setObjectName(QStringLiteral("newChat"));
    actions.newGroup = new RvIconButton(AppIcon::groupAdd, QString(), [this] { openNewGroup(); });
    actions.newGroup->setObjectName(QStringLiteral("newGroup"));
    actions.findPeople = new RvIconButton(AppIcon::personSearch, QString(),
                                          [this] { read(navigationProvider).go(QStringLiteral("/home/chats/find")); });
    actions.findPeople->setObjectName(QStringLiteral("findPeople"));
    return actions;
}

void ChatsTabScreen::followRepository(std::shared_ptr<ChatRepository> repository) {
    // A repository that ended takes no more work; its successor, if any, comes through the provider.
    if (repository && repository->isDisposed()) {
        repository.reset();
    }
    // Each rebuild comes through here, so an unchanged repository must keep its connection instead
    // of being connected again.
    if (repository == m_repository) {
        return;
    }
    // The old connection goes before the pointer does: someone else may still hold the old
    // repository, and its changes would go on causing rebuilds here.
    disconnect(m_repositoryChanged);
    m_repository = std::move(repository);
    if (!m_repository) {
        return;
    }
    // One look at the rooms per turn, however many changes it brought.
    m_repositoryChanged = connect(m_repository.get(), &ChatRepository::changed, this, [this] { requestRebuild(); });
}

void ChatsTabScreen::rebuild() {
    // Following the repository comes before the check for localizations, so its changes already
    // bring rebuilds while no texts can be shown yet.
    followRepository(watch(chatRepositoryProvider));
    if (!LocalizationsScope::find(this)) {
        return;
    }
    showTexts();
    showRooms();
}

bool ChatsTabScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The texts are set in code, so a new language shows up when showTexts runs again. The
        // event still goes on to the base class.
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

bool ChatsTabScreen::eventFilter(QObject* watched, QEvent* event) {
    // Escape in a search that holds text empties it; an empty one lets Escape go back.
    const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (watched == m_search->lineEdit() && escape && !m_search->text().isEmpty()) {
        // Qt sends ShortcutOverride before the key press. Accepting it claims Escape for the
        // field, so a shortcut on Escape does not fire and the key arrives as an ordinary
        // KeyPress.
        event->accept();
        // Clearing waits for the KeyPress. If the override already emptied the text, the KeyPress
        // that follows would find an empty search, pass through this filter and go back as well.
        if (event->type() == QEvent::KeyPress) {
            m_search->clear();
        }
        return true;
    }
    return ConsumerWidget::eventFilter(watched, event);
}

void ChatsTabScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    // The width of the window decides which header actions are visible, so a resize has to lead to
    // showRooms.
    requestRebuild();
}

void ChatsTabScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AppPalette::of(this).surface);
}

// Sets the texts of both pages whichever is showing, so showRooms can switch pages without
// touching them.
void ChatsTabScreen::showTexts() {
    const QString eyebrow = pick(this, QStringLiteral("Messages"), QStringLiteral("Мессеж"));
    const QString title = pick(this, QStringLiteral("Chats"), QStringLiteral("Чат"));
    for (PageHeaderBar* header : {m_headerBar, m_emptyHeader}) {
        header->setEyebrow(eyebrow);
        header->setTitle(title);
    }
    // The loop runs over copies of the two structs, but they hold pointers, so the real buttons
    // are changed. The buttons show just an icon, hence the tooltip also serves as the accessible
    // name.
    for (const HeaderActions& actions : {m_listActions, m_emptyActions}) {
        actions.search->setToolTip(pick(this, QStringLiteral("Search"), QStringLiteral("Хайх")));
        actions.search->setAccessibleName(actions.search->toolTip());
        actions.findPeople->setToolTip(pick(this, QStringLiteral("Find people"), QStringLiteral("Хүн хайх")));
        actions.findPeople->setAccessibleName(actions.findPeople->toolTip());
        actions.newChat->setToolTip(pick(this, QStringLiteral("New chat"), QStringLiteral("Шинэ чат")));
        actions.newChat->setAccessibleName(actions.newChat->toolTip());
        actions.newGroup->setToolTip(pick(this, QStringLiteral("New group"), QStringLiteral("Шинэ групп")));
        actions.newGroup->setAccessibleName(actions.newGroup->toolTip());
    }
    m_connecting->setText(pick(this, QStringLiteral("Connecting…"), QStringLiteral("Холбогдож байна…")));
    m_search->setHint(pick(this, QStringLiteral("Search chats"), QStringLiteral("Чат хайх")));
    m_chips->setTexts(appLocalizationsOf(this));
    m_recent->setTitle(pick(this, QStringLiteral("Recent"), QStringLiteral("Сүүлийн")));
    m_markAllRead->setText(pick(this, QStringLiteral("Mark all read"), QStringLiteral("Бүгдийг уншсан")));
    m_noMatch->setTitle(pick(this, QStringLiteral("No chats found"), QStringLiteral("Чат олдсонгүй")));
    m_noMatch->setMessage(pick(this, QStringLiteral("Try another search or filter, or start a new chat."),
                               QStringLiteral("Өөр үгээр хайх, шүүлтүүрээ солих эсвэл шинэ чат эхлүүлнэ үү.")));
    m_noChats->setTitle(pick(this, QStringLiteral("No chats yet"), QStringLiteral("Чат алга байна")));
    m_noChats->setMessage(pick(this, QStringLiteral("Your conversations with friends and groups appear here."),
                               QStringLiteral("Найз, группүүдтэйгээ хийсэн яриа энд харагдана.")));
}

void ChatsTabScreen::showRooms() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    // The top-level window is measured, not this tab, so panes beside the tab do not affect the
    // choice. A width of 1100 is wide, 1099 is narrow.
    const bool wide = window()->width() >= kWideWidth;
    for (const HeaderActions& actions : {m_listActions, m_emptyActions}) {
        actions.search->setVisible(!wide);
        if (actions.bell) {
            actions.bell->setVisible(!wide);
        }
        actions.newChat->setVisible(!wide);
        actions.newGroup->setVisible(wide);
        actions.findPeople->setVisible(wide);
    }
    // Corrects for the empty page what the loop above has just set. At 1200 px the loop hides
    // Search and shows New group; without a repository Search comes back and New group goes.
    if (!m_repository) {
        // Signed out or not ready: searching and finding people stay at hand in any width,
        // and nothing new can be started.
        m_emptyActions.search->setVisible(true);
        if (m_emptyActions.bell) {
            m_emptyActions.bell->setVisible(!wide);
        }
        m_emptyActions.findPeople->setVisible(true);
        m_emptyActions.newChat->setVisible(false);
        m_emptyActions.newGroup->setVisible(false);
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    if (m_repository && m_repository->isDisposed()) {
        followRepository(nullptr);
    }
    // The whole room list decides here, not the filtered entries. A search or filter that matches
    // nothing stays on the list page, where the search field and chips can still be changed.
    if (!m_repository || m_repository->rooms().isEmpty()) {
        m_list->hide();
        m_emptyPage->show();
        // A search left from before clears once the empty page is up.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // This runs in a later turn, when rooms may have arrived, so the page is checked
                // again. isVisibleTo looks at the empty page's own state and also works while the
                // tab itself is hidden. If the screen is destroyed first, Qt drops the queued
                // call.
                if (m_emptyPage->isVisibleTo(this) && !m_search->text().isEmpty()) {
                    m_search->setText(QString());
                }
            },
            Qt::QueuedConnection);
        return;
    }
    m_emptyPage->hide();
    m_list->show();
    const QList<ChatRoom>& rooms = m_repository->rooms();
    // One moment is taken for the whole build, so the entries are judged against the same time.
    const QDateTime now = read(clockProvider)->now();
    // The typing lookup captures this pointer and not the screen, so it keeps asking the
    // repository the rooms came from.
    const std::shared_ptr<ChatRepository> repository = m_repository;
    std::vector<ChatListEntry> entries = buildChatListEntries(
        texts, rooms, m_filter, m_search->text(), [repository](qint64 roomId) { return repository->typingUsers(roomId); },
        m_repository->userId(), now);
    // Each row follows its own room's live call only.
    for (ChatListEntry& entry : entries) {
        if (const std::optional<LiveGroupCall> live = liveGroupCallOf(consumer(), entry.room)) {
            entry.liveCall = live->kind;
        }
    }
    // The line shows in any state other than online. Hiding the holder and not just the text takes
    // the padding away too.
    m_connectingHolder->setVisible(m_repository->connectionState() != ChatConnectionState::online);
    m_chips->setSelected(m_filter);
    // A search of nothing but spaces counts as empty here, so the quick chats stay.
    const bool quickShown = m_search->text().trimmed().isEmpty() && m_filter == ChatsFilter::all;
    if (quickShown) {
        // Nothing here shows the row again after a hide; that is left to setRooms, which gets the
        // unfiltered rooms.
        m_quick->setRooms(texts, rooms);
    } else {
        m_quick->hide();
    }
    // Looks at the unfiltered rooms, because marking read covers the whole repository. With the
    // Groups filter on and one unread direct chat, the button stays enabled.
    m_markAllRead->setEnabled(std::any_of(rooms.begin(), rooms.end(), isUnread));
    m_noMatch->setVisible(entries.empty());
    m_model->setList(KeyedList<ChatListEntry>(entries));
}

void ChatsTabScreen::setFilter(ChatsFilter filter) {
    // The chips are not touched here: showRooms selects the chip from m_filter, so a call from
    // elsewhere ends in the same state as a tap.
    m_filter = filter;
    requestRebuild();
}

QString ChatsTabScreen::searchText() const {
    return m_search->text();
}

bool ChatsTabScreen::isShowingEmptyPage() const {
    // isVisible would be false while the tab is hidden; isVisibleTo still tells which page is
    // chosen.
    return m_emptyPage->isVisibleTo(this);
}

void ChatsTabScreen::openNewGroup() {
    read(navigationProvider).go(QStringLiteral("/home/chats/new-group"));
}

void ChatsTabScreen::openRoom(qint64 roomId) {
    // QString::number writes plain digits without locale grouping, so the id 12345 stays "12345"
    // in the route.
    read(navigationProvider).go(QStringLiteral("/home/chats/room?id=") + QString::number(roomId));
}

QCoro::Task<> ChatsTabScreen::markAllRead() {
    if (!m_repository) {
        co_return;
    }
    // A rebuild may replace m_repository while this waits; the local copy keeps the repository
    // alive until its call has finished.
    const std::shared_ptr<ChatRepository> repository = m_repository;
    try {
        co_await lifetime().guard(repository->markAllRead());
    } catch (const LifetimeEnded&) {
        // The screen's lifetime is over at this point, so the general handler below, which uses
        // this for its toast, must not run.
        throw;
    } catch (...) {
        // An error may have no text of its own; the general sentence is shown then.
        const std::optional<QString> text = errorMessage(appLocalizationsOf(this), std::current_exception());
        showToast(this, text.value_or(pick(this, QStringLiteral("Something went wrong. Please try again."),
                                           QStringLiteral("Алдаа гарлаа. Дахин оролдоно уу"))),
                  true);
    }
}

} // namespace ravolin
