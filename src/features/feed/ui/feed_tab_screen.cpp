/*
 * Shows the home feed as one of three pages: loading, error, or the list. rebuild() watches the
 * feed's provider and picks the page, while scrolling, pulling, retrying and resuming the app only
 * ask that provider for work; the results come back through rebuild(). The composer prompt, the
 * friend suggestions and the empty view sit in the list's header, so an empty feed is still the
 * list page. Texts are set during rebuilds rather than at construction, because they need a
 * localizations scope above the widget.
 */
#include "features/feed/ui/feed_tab_screen.h"

#include "core/async/detach.h"
#include "core/async/outcome_of.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/empty_state.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/media_icons.h"
#include "core/ui/navigation.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/session_controller.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/ui/feed_texts.h"
#include "features/feed/ui/icon_mark.h"
#include "features/media/media_cache_manager.h"
#include "features/people/friend_suggestions_strip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The home feed's list.
const auto kHomeFeed = postsPageProvider(std::nullopt);
// The prompt's avatar, and the lines of its text at the most.
constexpr qreal kPromptAvatar = 43;
constexpr int kPromptLines = 2;
// The prompt's photo mark.
constexpr int kPromptIcon = 22;
// The space above the empty feed's view.
constexpr int kEmptyGap = 48;

// A page of the feed before its list: the header at the top of the column, then content
// in the rest of the page.
QWidget* columnPage(QWidget* header, QWidget* content, QWidget* parent) {
    // The layouts take header and content over as children, so callers may pass widgets without a
    // parent.
    auto* page = new QWidget(parent);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kPostColumnWidth);
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(header);
    inner->addWidget(content, 1);
    outer->addSpacing(kPostColumnMargin);
    outer->addWidget(column, 1);
    outer->addSpacing(kPostColumnMargin);
    return page;
}

} // namespace

// A card that opens the compose screen when tapped. The avatar starts with placeholder values,
// which rebuild() replaces once an account is signed in.
ComposerPrompt::ComposerPrompt(ProviderContainer& container, QWidget* parent) : ConsumerWidget(container, parent) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    m_avatar = new ProfileAvatar(container.read(mediaCacheManagerProvider), 0, QString(), kPromptAvatar, row);
    line->addWidget(m_avatar);
    line->addSpacing(10);
    m_text = new ThemedText(QString(), TextStyle(14, QFont::Medium), PaletteRole::textSecondary, row);
    m_text->setWordWrap(true);
    m_text->setMaxLines(kPromptLines);
    // Without this the text would be the target of the mouse instead of the card below it.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_text, 1);
    line->addSpacing(8);
    line->addWidget(new IconMark([](QPainter& painter, const QRectF& box, const QColor& color) { paintMediaIcon(painter, MediaIcon::image, box, color); },
                                 kPromptIcon, kPromptIcon, PaletteRole::accent, u"composerPromptImage"_s, row));
    m_card = new CardBox(row, QMargins(14, 12, 14, 12), 18, this);
    m_card->setObjectName(u"composerPrompt"_s);
    m_card->setCursor(Qt::PointingHandCursor);
    m_card->setOnTap([this] { read(navigationProvider).go(u"/home/feed/compose"_s); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(m_card);
    // Comes last, since rebuild() uses the avatar, the text and the card.
    rebuildNow();
}

// Watching the session makes this run again when the account changes. Without a signed-in account
// the avatar is hidden and its old values are left as they are; the text does not depend on the
// session.
void ComposerPrompt::rebuild() {
    const auto* signedIn = std::get_if<SignedIn>(&watch(sessionControllerProvider));
    m_avatar->setVisible(signedIn != nullptr);
    if (signedIn) {
        const UserAccount& account = signedIn->account;
        m_avatar->setColorNumber(account.id);
        m_avatar->setName(account.displayName.value_or(QString()));
        m_avatar->setPhotoLink(account.avatar ? account.avatar->id : QString(), account.avatar ? QUrl(account.avatar->url) : QUrl());
    }
    // The constructor's call may come before the widget has a scope; event() then asks for another
    // rebuild when texts are needed.
    if (LocalizationsScope::find(this)) {
        m_text->setText(pickText(this, u"Share something with your community…"_s, u"Нийгэмлэгтээ юу хуваалцах вэ…"_s));
        m_card->setAccessibleName(m_text->text());
    }
}

bool ComposerPrompt::event(QEvent* event) {
    if (needsTexts(this, event)) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

// Builds all three pages up front and lets rebuild() switch their visibility. The widgets, the
// model and the footer must exist before the rebuildNow() at the end.
FeedTabScreen::FeedTabScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"FeedTabScreen"_s);

    auto* spinner = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(spinner);
    spinnerColumn->addWidget(new ProgressSpinner(spinner), 0, Qt::AlignCenter);
    // Each page gets a header of its own, as a widget can have only one parent; makeHeader()
    // records them so that retranslate() reaches all three.
    m_loadingPage = columnPage(makeHeader(nullptr), spinner, this);
    m_loadingPage->setObjectName(u"feedLoading"_s);
    // Retry drops the provider's state through invalidate(), whereas pulling and resuming call
    // refresh() on its notifier.
    m_error = new ErrorRetryView(QString(), [this] { container().invalidate(kHomeFeed); }, AppIcon::cloudOff);
    m_error->retryButton()->setObjectName(u"retry"_s);
    m_errorPage = columnPage(makeHeader(nullptr), m_error, this);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    headerColumn->addWidget(makeHeader(header));
    headerColumn->addWidget(new ComposerPrompt(container(), header));
    headerColumn->addWidget(new FriendSuggestionsStrip(header));
    m_findPeople = new QPushButton;
    m_findPeople->setObjectName(u"findPeople"_s);
    setButtonVariant(m_findPeople, ButtonVariant::filled);
    connect(m_findPeople, &QPushButton::clicked, this, [this] { read(navigationProvider).go(u"/home/chats/find"_s); });
    // The empty view is part of the list's header, so pulling to refresh belongs to the same list
    // whether or not there are posts.
    m_empty = new EmptyState(AppIcon::article, QString(), QString(), m_findPeople, header);
    m_empty->setObjectName(u"feedEmpty"_s);
    // The gap belongs to the empty view: a feed with posts starts right below the prompt.
    m_empty->setContentsMargins(0, kEmptyGap, 0, 0);
    headerColumn->addWidget(m_empty);

    m_model = new PostListModel(this);
    m_list = makePostList(container(), m_model, u"feedList"_s, this);
    m_list->setHeader(header);
    // Trying again from this row passes true to loadMore(), which the call made by scrolling does
    // not.
    m_footer = new LoadMoreErrorRow([this] { detach(read(kHomeFeed.notifier()).loadMore(true), u"feed: next page failed"_s); });
    m_list->setFooter(m_footer);
    m_list->setOnPullToRefresh([this] { return onPullToRefresh(); });
    connect(m_list, &LazyListView::scrolled, this, [this] { onScroll(); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_loadingPage, 1);
    page->addWidget(m_errorPage, 1);
    page->addWidget(m_list, 1);

    // The connection is kept so that the destructor can end it by hand.
    m_lifecycle = connect(read(appLifecycleProvider).get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) {
            // Quietly: the list on screen stays when the reload fails.
            detach(read(kHomeFeed.notifier()).refresh(), u"feed: refresh on resume failed"_s);
        }
    });
    rebuildNow();
}

FeedTabScreen::~FeedTabScreen() {
    // QObject would drop the connection by itself, but only after this class's members are
    // destroyed; ending it here keeps a resume from reaching a half-destroyed screen.
    disconnect(m_lifecycle);
}

// Makes a page header with its write button and records both for retranslate(). The lists hold
// plain pointers, so the headers have to live as long as the screen does.
PageHeader* FeedTabScreen::makeHeader(QWidget* parent) {
    auto* write = new RvIconButton(AppIcon::edit, QString(), [this] { goCompose(); }, RvIconButtonVariant::primary);
    write->setObjectName(u"writePost"_s);
    m_writeButtons << write;
    auto* header = new PageHeader(QString(), QString(), {write}, parent);
    m_headers << header;
    return header;
}

void FeedTabScreen::goCompose() {
    read(navigationProvider).go(u"/home/feed/compose"_s);
}

// Sets the texts of all headers, shown or not, so that a page is in the right language when it
// appears. Needs a localizations scope, which rebuild() checks first.
void FeedTabScreen::retranslate() {
    for (PageHeader* header : m_headers) {
        header->setTitle(pickText(this, u"Feed"_s, u"Мэдээ"_s));
        header->setEyebrow(pickText(this, u"Your community"_s, u"Таны хүрээ"_s));
    }
    for (RvIconButton* write : m_writeButtons) {
        write->setToolTip(pickText(this, u"Write a post"_s, u"Пост бичих"_s));
        write->setAccessibleName(write->toolTip());
    }
    m_empty->setTitle(pickText(this, u"Add your friends and see their posts here"_s, u"Найзуудаа нэмээд тэдний постыг эндээс хараарай"_s));
    m_findPeople->setText(pickText(this, u"Find people"_s, u"Хүн хайх"_s));
}

bool FeedTabScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Only requests the rebuild, which then sets the texts anew.
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

// Exactly one of the three pages is visible afterwards: loading wins over failed, and the list is
// what remains.
void FeedTabScreen::rebuild() {
    // Watched before the early return below, so that the screen follows the feed even if this run
    // finds no scope.
    const AsyncValue<PostsPage>& feed = watch(kHomeFeed);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    retranslate();
    // A reload with posts at hand does not count as loading, so the list and its position stay on
    // screen meanwhile.
    const bool loading = feed.isLoading() && !feed.hasValue();
    const bool failed = !loading && feed.hasError();
    m_loadingPage->setVisible(loading);
    m_errorPage->setVisible(failed);
    m_list->setVisible(!loading && !failed);
    if (failed) {
        const std::optional<QString> text = errorMessage(appLocalizationsOf(this), feed.error());
        // Some errors have no message of their own; the page still needs a title, so the generic
        // text stands in. onPullToRefresh() shows nothing in that case.
        m_error->setTitle(text.value_or(genericErrorText(appLocalizationsOf(this))));
        return;
    }
    const PostsPage* page = feed.valueOrNull();
    if (!page) {
        return;
    }
    // The model gets the posts before the empty view and the footer are set from the same page, so
    // all three agree.
    m_model->setList(page->posts);
    const bool empty = page->posts.isEmpty();
    m_empty->setVisible(empty);
    // An empty feed has no footer, whatever its cursor says.
    m_footer->setVisible(!empty);
    m_footer->setState(LoadMoreState{page->loadingMore, page->loadMoreFailed});
}

// Runs on each scroll signal, so it can ask for the next page many times while the end is near.
// The exists() check comes before read(), so scrolling only turns to a feed that is already there.
void FeedTabScreen::onScroll() {
    if (isNearListEnd(*m_list) && container().exists(kHomeFeed)) {
        detach(read(kHomeFeed.notifier()).loadMore(), u"feed: next page failed"_s);
    }
}

// The list receives this task and can tell from it when the refresh has ended. A failure becomes a
// snack bar over the posts, unlike a refresh on resume, which shows none.
QCoro::Task<> FeedTabScreen::onPullToRefresh() {
    ProviderContainer& providers = container();
    // The lambda captures the container and not the screen, so the refresh itself does not depend
    // on this widget. outcomeOf() hands a failure back as a value, and the guard ties the code
    // after the wait, which uses this, to the screen's lifetime.
    const Outcome outcome = co_await lifetime().guard(outcomeOf([&providers] { return providers.read(kHomeFeed.notifier()).refresh(); }));
    if (!outcome.failure) {
        co_return;
    }
    if (const std::optional<QString> text = errorMessage(appLocalizationsOf(this), outcome.failure)) {
        showSnackText(this, *text);
    }
}

} // namespace ravolin
