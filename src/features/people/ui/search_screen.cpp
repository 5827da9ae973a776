/*
 * Searches friends, chat rooms and feed posts that are already loaded, and shows the matches in a
 * panel that floats on wide windows and fills narrow ones. Typing, a change in a watched source or
 * the chat repository's signal asks for a rebuild, which renews the index if its inputs changed,
 * runs the query and picks one of five views. showResults then makes the rows anew, and a tap on
 * one goes to its location. SearchScreen holds the panel: arrange computes the card's rectangle,
 * which painting and mouse handling then read, so it must run before them.
 */
#include "features/people/ui/search_screen.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/empty_state.h"
#include "core/ui/loading_view.h"
#include "core/ui/navigation.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/search_field.h"
#include "core/ui/section_header.h"
#include "core/ui/themed_text.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_avatar.h"
#include "features/chat/ui/chat_texts.h"
#include "features/feed/post_list_providers.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The diameter of a result's avatar.
constexpr int kAvatar = 40;
// The floating panel's widest.
constexpr int kPanelMaxWidth = 640;
// The window height the floating panel leaves free, and its least height.
constexpr int kPanelHeightMargin = 96;
// This gives way when the screen itself has less room, as the smaller of the two wins in arrange.
constexpr int kPanelMinHeight = 320;
// The floating panel's corners.
constexpr qreal kPanelRadius = 20;
// The window width from which the panel floats.
constexpr int kFloatingFromWidth = 1100;
// The least room kept around the floating panel.
constexpr int kPanelInset = 16;

ProfileAvatar* personAvatar(std::shared_ptr<CachedImageLoader> mediaCache, qint64 id, const QString& name,
                            const std::optional<MediaLink>& photo) {
    auto* avatar = new ProfileAvatar(std::move(mediaCache), id, name, kAvatar);
    // A person without a photo passes an empty id and URL, which leaves the avatar with just the
    // id and name given above.
    avatar->setPhotoLink(photo ? photo->id : QString(), photo ? QUrl(photo->url) : QUrl());
    return avatar;
}

// key becomes the object name, built from a prefix and the id, so a row can be found by what it
// stands for.
PersonTile* resultRow(const QString& key, QWidget* avatar, const QString& title, ThemedText* subtitle, std::function<void()> onTap) {
    PersonTileParts parts;
    parts.leading = avatar;
    parts.title = title;
    parts.subtitle = subtitle;
    auto* row = new PersonTile(parts);
    row->setObjectName(key);
    row->setOnTap(std::move(onTap));
    return row;
}

} // namespace

SearchPanel::SearchPanel(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"SearchPanel"_s);
    m_field = new SearchField(QString(), this);
    m_field->setObjectName(u"globalSearchField"_s);
    m_field->setAutofocus(true);
    // The new text is not used here: rebuild reads the field itself, so a rebuild for another
    // reason sees the same query.
    m_field->setOnChanged([this](const QString&) { requestRebuild(); });
    m_close = new RvIconButton(AppIcon::close, QString(), [this] { closeRoute(); }, RvIconButtonVariant::outlined, this);
    m_close->setObjectName(u"searchClose"_s);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 12, 16, 8);
    fieldRow->setSpacing(8);
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(m_close);

    // The views are made without texts, which rebuild fills in once localizations are found.
    m_prompt = new EmptyState(AppIcon::search, QString(), QString(), nullptr, this);
    m_prompt->setObjectName(u"searchPrompt"_s);
    m_loading = new LoadingView(std::nullopt, this);
    m_loading->setObjectName(u"searchLoading"_s);
    m_error = new ErrorRetryView(QString(), [this] {
        // Both sources are loaded anew, whichever failed, since one error view serves them both.
        container().invalidate(friendsProvider);
        container().invalidate(postsPageProvider(std::nullopt));
    }, AppIcon::errorOutline, this);
    m_error->setObjectName(u"searchError"_s);
    m_empty = new EmptyState(AppIcon::searchOff, QString(), QString(), nullptr, this);
    m_empty->setObjectName(u"searchEmpty"_s);
    auto* list = new QWidget;
    list->setObjectName(u"searchResults"_s);
    m_sections = new QVBoxLayout(list);
    m_sections->setContentsMargins(0, 0, 0, 16);
    m_sections->setSpacing(0);
    // The stretch takes the spare height, so a few results stay at the top; showResults inserts
    // before it.
    m_sections->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"searchScroll"_s);
    // The scroll area takes ownership of list, which is why list is made without a parent.
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(fieldRow);
    for (QWidget* view : {static_cast<QWidget*>(m_prompt), static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_error),
                          static_cast<QWidget*>(m_empty), static_cast<QWidget*>(m_scroll)}) {
        // All five share the place below the field with equal stretch; rebuild shows one at a
        // time, and that one gets the whole height.
        column->addWidget(view, 1);
    }
    // Comes last, because rebuild touches the field, the close button and each view made above.
    rebuildNow();
}

bool SearchPanel::event(QEvent* event) {
    // The panel's texts are set in rebuild, and so are the index and the row texts that depend on
    // them.
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void SearchPanel::closeRoute() {
    read(navigationProvider).pop();
}

void SearchPanel::go(const QString& location) {
    read(navigationProvider).go(location);
}

void SearchPanel::rebuild() {
    const AsyncValue<QList<User>>& friends = watch(friendsProvider);
    const AsyncValue<PostsPage>& feed = watch(postsPageProvider(std::nullopt));
    const std::shared_ptr<ChatRepository> repository = watch(chatRepositoryProvider);
    // Connects once per repository. Without this check each rebuild would add another connection
    // and one change would ask for many rebuilds; without the disconnect a replaced repository
    // could still ask for them.
    if (repository.get() != m_followed) {
        // The room list's changes come through the repository's own signal.
        disconnect(m_roomsChanged);
        m_followed = repository.get();
        if (repository) {
            m_roomsChanged = connect(repository.get(), &ChatRepository::changed, this, [this] { requestRebuild(); });
        }
    }
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_field->setHint(localizedText(this, u"Search people, chats and posts"_s, u"Хүмүүс, чат, пост хайх"_s));
    m_close->setToolTip(localizedText(this, u"Close search"_s, u"Хайхыг хаах"_s));
    m_prompt->setTitle(localizedText(this, u"Search for people, conversations and posts"_s, u"Хүмүүс, чат, пост хайх"_s));
    m_empty->setTitle(localizedText(this, u"Nothing matched your search"_s, u"Хайлтад тохирсон зүйл олдсонгүй"_s));
    m_error->setTitle(localizedText(this, u"Something went wrong. Please try again."_s, u"Алдаа гарлаа. Дахин оролдоно уу"_s));

    const QString query = searchQueryOf(m_field->text());
    // A source without a value counts as empty, so matches from the others show while it loads or
    // after it failed.
    const QList<User> friendList = friends.hasValue() ? friends.value() : QList<User>();
    const PostList posts = feed.hasValue() ? feed.value().posts : PostList();
    const QList<ChatRoom> rooms = repository ? repository->rooms() : QList<ChatRoom>();
    // Typing alone changes none of these inputs, so the index is kept and just searched again; it
    // is made anew when the texts, friends, rooms or posts differ.
    if (!m_index.isMadeFrom(texts, friendList, rooms, posts)) {
        m_index = LocalSearchIndex(texts, friendList, rooms, posts);
    }
    m_results = m_index.search(query);

    const bool friendsLoading = friends.isLoading() && !friends.hasValue();
    const bool feedLoading = feed.isLoading() && !feed.hasValue();
    // An error left over during a new attempt is not a failure yet, so a retry shows the loading
    // view and not the old error.
    const bool friendsFailed = friends.hasError() && !friends.isLoading();
    const bool feedFailed = feed.hasError() && !feed.isLoading();
    const bool searching = !query.isEmpty();
    const bool none = searching && m_results.isEmpty();
    // One view is chosen: no query gives the prompt, matches give the list, and no match gives
    // loading, then error, then empty. If friends failed but a post matches, the list shows; if
    // nothing matches, the error does, as "nothing matched" could be untrue.
    m_prompt->setVisible(!searching);
    m_loading->setVisible(none && (friendsLoading || feedLoading));
    m_error->setVisible(none && !friendsLoading && !feedLoading && (friendsFailed || feedFailed));
    // isVisibleTo asks about the views' own state within the panel; isVisible would be false for
    // both while the panel itself is hidden, and the empty view would then show beside them.
    m_empty->setVisible(none && !m_loading->isVisibleTo(this) && !m_error->isVisibleTo(this));
    m_scroll->setVisible(searching && !m_results.isEmpty());
    showResults(texts, repository ? repository->userId() : 0);
}

// Replaces the whole set of rows in one go. The old ones hang under m_shownSections, so deleting
// that widget removes them all from the layout too.
void SearchPanel::showResults(const AppLocalizations& texts, qint64 myId) {
    delete m_shownSections;
    // Cleared at once, as the early return below would otherwise leave a pointer that the next
    // call deletes again.
    m_shownSections = nullptr;
    if (m_results.isEmpty()) {
        return;
    }
    const std::shared_ptr<MediaCacheManager> mediaCache = read(mediaCacheManagerProvider);
    m_shownSections = new QWidget;
    auto* column = new QVBoxLayout(m_shownSections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_results.people.isEmpty()) {
        column->addWidget(new SectionHeader(localizedText(this, u"People"_s, u"Хүмүүс"_s)));
        for (const User& person : m_results.people) {
            const QString name = person.displayName.value_or(QString());
            // A missing or empty bio falls back to the email, and to an empty line if that is
            // missing as well. The bio is dereferenced only when it is not empty, so it is present
            // then.
            const QString line = person.bio.value_or(QString()).isEmpty() ? person.email.value_or(QString()) : *person.bio;
            // The tap handler keeps a copy of the id and not the person, because m_results can be
            // replaced while the row exists. For id 42 it goes to "/home/chats/user?id=42".
            const qint64 id = person.id;
            column->addWidget(resultRow(u"searchPerson-"_s + QString::number(id), personAvatar(mediaCache, id, name, person.avatar), name,
                                        PersonTile::subtitleText(line),
                                        [this, id] { go(u"/home/chats/user?id="_s + QString::number(id)); }));
        }
    }
    if (!m_results.chats.isEmpty()) {
        column->addWidget(new SectionHeader(localizedText(this, u"Conversations"_s, u"Чатууд"_s)));
        for (const ChatRoom& room : m_results.chats) {
            ProfileAvatar* avatar = makeChatAvatar(mediaCache, kAvatar);
            showChatAvatar(*avatar, texts, room, false);
            const qint64 id = room.id;
            // myId reaches the preview of the last message, which is worded from the point of view
            // of the given user.
            column->addWidget(resultRow(u"searchChat-"_s + QString::number(id), avatar, chatRoomTitle(texts, room),
                                        PersonTile::subtitleText(lastMessagePreview(texts, room, myId)),
                                        [this, id] { go(u"/home/chats/room?id="_s + QString::number(id)); }));
        }
    }
    if (!m_results.posts.isEmpty()) {
        column->addWidget(new SectionHeader(localizedText(this, u"Posts"_s, u"Постууд"_s)));
        for (const Post& post : m_results.posts) {
            const QString author = post.author.displayNameOrEmpty();
            ThemedText* text = PersonTile::subtitleText(post.text.value_or(QString()));
            text->setWordWrap(true);
            // A post can be long, so its text is held to two lines and the rows stay easy to scan.
            text->setMaxLines(2);
            const qint64 id = post.id;
            column->addWidget(resultRow(u"searchPost-"_s + QString::number(id),
                                        personAvatar(mediaCache, post.author.id, author, post.author.avatar), author, text,
                                        [this, id] { go(u"/home/chats/post?id="_s + QString::number(id)); }));
        }
    }
    // Index 0 is before the stretch; the layout also gives the new widget its parent.
    m_sections->insertWidget(0, m_shownSections);
}

// ---- The screen ---------------------------------------------------------------------

SearchScreen::SearchScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(u"SearchScreen"_s);
    m_panel = new SearchPanel(this);
    m_bar = new QWidget(this);
    // Closing goes through the panel, so this button and the panel's own close button do the same
    // thing.
    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] { m_panel->closeRoute(); }, RvIconButtonVariant::outlined, m_bar);
    m_back->setObjectName(u"searchBack"_s);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary, m_bar);
    m_title->setObjectName(u"searchTitle"_s);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 12, 16, 0);
    row->setSpacing(12);
    row->addWidget(m_back);
    row->addWidget(m_title, 1);
}

bool SearchScreen::event(QEvent* event) {
    // Both texts start empty and are set here, when the widget gets its localizations or they
    // change.
    if (needsTexts(this, event)) {
        m_title->setText(localizedText(this, u"Search"_s, u"Хайх"_s));
        m_back->setToolTip(localizedText(this, u"Close search"_s, u"Хайхыг хаах"_s));
    }
    return QWidget::event(event);
}

// The card's rectangle as arrange last set it. While floating it is larger than the panel widget,
// which is kept inside the rounded corners.
QRect SearchScreen::panelGeometry() const {
    return m_card;
}

void SearchScreen::resizeEvent(QResizeEvent*) {
    arrange();
}

// Decides by the width of the window, not of this widget, and gives each layout one way out: the
// bar's back button when full, the panel's close button when floating.
void SearchScreen::arrange() {
    m_floating = window()->width() >= kFloatingFromWidth;
    m_bar->setVisible(!m_floating);
    m_panel->closeButton()->setVisible(m_floating);
    if (m_floating) {
        const int width = std::min(kPanelMaxWidth, this->width() - 2 * kPanelInset);
        // In a 1280 by 800 window that the screen fills, the card is 640 by 704 (800 - 96) at 320,
        // 48. In one 300 high the least height of 320 does not fit, and 300 - 32 = 268 is used.
        const int height =
            std::min(this->height() - 2 * kPanelInset, std::max(window()->height() - kPanelHeightMargin, kPanelMinHeight));
        m_card = QRect((this->width() - width) / 2, std::max(kPanelInset, (this->height() - height) / 2), width, height);
        // The panel keeps off the card's rounded corners.
        const int corner = static_cast<int>(kPanelRadius / 2);
        // With a corner radius of 20, corner is 10: the panel is set in by 5 at the left, top and
        // right and by 10 at the bottom, so a 640 by 704 card holds a 630 by 689 panel.
        m_panel->setGeometry(m_card.adjusted(corner / 2, corner / 2, -corner / 2, -corner));
    } else {
        const int barHeight = m_bar->sizeHint().height();
        m_bar->setGeometry(0, 0, this->width(), barHeight);
        m_card = QRect(0, barHeight, this->width(), this->height() - barHeight);
        m_panel->setGeometry(m_card);
    }
    // The card is painted by this widget and not by the panel, so a new rectangle needs a repaint
    // here.
    update();
}

// A press inside the card stays there; one beside it goes on to the barrier below.
void SearchScreen::mousePressEvent(QMouseEvent* event) {
    // An event that is not accepted goes on to the parent widget. When the panel does not float it
    // fills the screen, so nothing is passed on.
    event->setAccepted(!m_floating || m_card.contains(event->position().toPoint()));
}

void SearchScreen::mouseReleaseEvent(QMouseEvent* event) {
    // Qt delivers the release to the widget that got the press first, so it needs the same test
    // for the widget below to see both halves of a click.
    event->setAccepted(!m_floating || m_card.contains(event->position().toPoint()));
}

void SearchScreen::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Full size, the whole area is filled; floating, nothing is painted outside the card, so what
    // lies behind stays in sight.
    if (!m_floating) {
        painter.fillRect(rect(), palette.background);
        return;
    }
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(QRectF(m_card).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
}

} // namespace ravolin
