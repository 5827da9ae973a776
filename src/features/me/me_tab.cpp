/*
 * Builds the user's own page once, in the constructor, and afterwards updates it in place. A
 * rebuild reads the session, friends, requests, posts and chat connection, then hands texts,
 * counters, the tab body and the state of the account rows to the widgets. Changes of the submit
 * guard, the account actions, the presence, the chosen tab or the language ask for the next
 * rebuild, so their handlers store state and leave the showing to it. The body below the tab bar
 * is made again when the key of what it shows differs. Texts wait until a localizations scope is
 * found for the tab.
 */
#include "features/me/me_tab.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/empty_state.h"
#include "core/ui/form_error_text.h"
#include "core/ui/legal_page.h"
#include "core/ui/list_section.h"
#include "core/ui/list_section_row.h"
#include "core/ui/open_external_link.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/system_link_launcher.h"
#include "core/ui/themed_text.h"
#include "core/ui/unread_badge.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/feed/hidden_post_authors.h"
#include "features/feed/post_list_providers.h"
#include "features/media/media_cache_manager.h"
#include "features/me/account_actions.h"
#include "features/me/profile_completeness_card.h"
#include "features/people/people_api.h"
#include "features/people/ui/profile_header.h"
#include "features/people/ui/profile_post_rows.h"
#include "features/people/ui/profile_sections.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Below the content.
constexpr int kBottomPadding = 32;
// Under the header; and at the sides of the cards and the profile body.
constexpr int kHeaderGap = 18;
constexpr int kBodySidePadding = 13;
// Under the body: the About card, and the post rows.
constexpr int kAboutGapBelow = 16;
constexpr int kRowsGapBelow = 4;
// Under the completeness card, and between the two groups of rows.
constexpr int kCompletenessGapBelow = 14;
constexpr int kSectionGap = 16;
// The trailing marks of the rows: a busy row's spinner and the legal rows' icon.
constexpr int kSpinnerSize = 18;
constexpr int kOpenIconSize = 18;

// A widget rather than layout spacing, because rebuild hides two of these gaps along with what
// they follow and changes the height of one.
QWidget* gap(int height) {
    auto* space = new QWidget;
    space->setFixedHeight(height);
    return space;
}

// The row starts without a title. showRows fills it in at each rebuild, so a change of language
// reaches rows that already exist.
ListSectionRow* entryRow(AppIcon icon, const QString& key) {
    auto* row = new ListSectionRow(icon, QString());
    row->setObjectName(key);
    return row;
}

// A busy row's spinner, read as "Loading".
QWidget* rowSpinner(const QWidget* context) {
    // Made without a parent; showSpinner hands it to the row as its trailing widget.
    auto* spinner = new ProgressSpinner(nullptr, kSpinnerSize);
    spinner->setObjectName(u"rowSpinner"_s);
    spinner->setAccessibleName(localizedText(context, u"Loading"_s, u"Ачаалж байна"_s));
    return spinner;
}

// Shows the spinner at the end of row while busy, nothing otherwise.
void showSpinner(ListSectionRow* row, bool busy, const QWidget* context) {
    // Called at every rebuild, so the row's trailing widget serves as the memory of what was set
    // before: a row that stays busy keeps its spinner instead of getting a new one each time.
    if (busy && !row->trailing()) {
        row->setTrailing(rowSpinner(context));
    } else if (!busy && row->trailing()) {
        row->setTrailing(nullptr);
    }
}

// Takes the task by value, so the coroutine's own frame holds it while the work is suspended.
// Whatever the work throws ends here, and the caller sees a task that completes normally.
QCoro::Task<> ignoringFailure(QCoro::Task<> work) {
    try {
        co_await std::move(work);
    } catch (...) {
        // A refresh that did not come through leaves the list as it was.
    }
}

} // namespace

// The location from userLocation already carries the id as its query, so the tab is joined with an
// ampersand and not a question mark.
void openOwnProfileTab(const Navigation& navigation, qint64 userId, ProfileTab tab) {
    navigation.go(userLocation(u"/home/me"_s, userId) + u"&tab="_s + nameOf(tab));
}

// This class is no QObject and the connection's context is the repository, so Qt does not drop the
// connection when the builder goes. The callback captures this, and the repository may have other
// owners and live on, hence the disconnect by hand.
OwnPresenceBuilder::~OwnPresenceBuilder() {
    QObject::disconnect(m_changed);
}

// Connects again only when the repository is another one than before, so repeated calls from
// rebuilds do not pile up connections. A null repository ends the following and the answer is then
// false.
bool OwnPresenceBuilder::online(const std::shared_ptr<ChatRepository>& repository, bool showPresence) {
    if (repository != m_followed) {
        QObject::disconnect(m_changed);
        // Shared ownership keeps the followed repository alive between two calls, so onlineNow can
        // ask it whenever a notice arrives.
        m_followed = repository;
        if (repository) {
            m_changed = QObject::connect(repository.get(), &ChatRepository::changed, repository.get(), [this] {
                // m_online stays the last answer given out and is not changed here; online()
                // stores the new one when the rebuild asks again. A notice that leaves the answer
                // as it was costs a comparison and no rebuild.
                if (onlineNow() != m_online) {
                    m_onChange();
                }
            });
        }
    }
    m_showPresence = showPresence;
    m_online = onlineNow();
    return m_online;
}

bool OwnPresenceBuilder::onlineNow() const {
    return m_showPresence && m_followed && m_followed->connectionState() == ChatConnectionState::online;
}

// The rows of the two lists at the tab's end.
struct MeTab::Rows {
    ListSection* preferences;
    ListSectionRow* friends;
    ListSectionRow* requests;
    // Null while there is no request to count; showRows makes the badge at the first count other
    // than zero and clears the pointer when the count falls back to zero.
    UnreadBadge* requestBadge = nullptr;
    ListSectionRow* blocked;
    ListSectionRow* saved;
    ListSectionRow* settings;
    ListSectionRow* terms;
    ListSectionRow* privacy;
    ListSectionRow* signOut;
    ListSectionRow* deleteAccount;
};

MeTab::MeTab(QWidget* parent)
    : ConsumerWidget(parent),
      m_guard(new SubmitGuard(this, read(timerFactoryProvider))),
      m_actions(new AccountActions(this, *m_guard, container())),
      m_presence([this] { requestRebuild(); }) {
    setObjectName(u"MeTab"_s);
    // Busy state, cooldown and error text are not passed along with the notice: showRows and the
    // end of rebuild read them afresh from the guard, and which action is running from m_actions.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    connect(m_actions, &AccountActions::changed, this, [this] { requestRebuild(); });

    auto* content = new QWidget;
    content->setObjectName(u"meContent"_s);
    content->setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, kBottomPadding);
    column->setSpacing(0);

    m_settingsButton = new RvIconButton(AppIcon::settings, QString(), [this] { read(navigationProvider).push(u"/home/me/settings"_s); },
                                        RvIconButtonVariant::outlined);
    m_settingsButton->setObjectName(u"headerSettings"_s);
    m_pageHeader = new PageHeaderBar(QString(), QString(), {m_settingsButton});
    column->addWidget(m_pageHeader);
    // Below the page's header the cards keep off the sides as the body's rows do.
    auto* cards = new QVBoxLayout;
    cards->setContentsMargins(kBodySidePadding, 0, kBodySidePadding, 0);
    cards->setSpacing(0);
    column->addLayout(cards);
    // From here on column means the padded inner layout, so everything added below gets the side
    // padding while the page header above keeps the full width.
    column = cards;

    m_header = new UserProfileHeader(read(mediaCacheManagerProvider));
    column->addWidget(m_header);
    column->addWidget(gap(kHeaderGap));

    m_bodyHolder = new QVBoxLayout;
    m_bodyHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyHolder);
    m_belowBody = gap(kRowsGapBelow);
    column->addWidget(m_belowBody);

    m_completeness = new ProfileCompletenessCard([this] { read(navigationProvider).push(u"/home/me/edit"_s); });
    column->addWidget(m_completeness);
    m_completenessGap = gap(kCompletenessGapBelow);
    column->addWidget(m_completenessGap);

    m_rows = std::make_unique<Rows>();
    Rows& rows = *m_rows;
    rows.friends = entryRow(AppIcon::people, u"friends"_s);
    rows.friends->valueLabel()->setObjectName(u"friendCount"_s);
    rows.requests = entryRow(AppIcon::personAdd, u"friendRequests"_s);
    rows.blocked = entryRow(AppIcon::block, u"blockedUsers"_s);
    rows.saved = entryRow(AppIcon::bookmark, u"savedPosts"_s);
    rows.settings = entryRow(AppIcon::settings, u"settings"_s);
    rows.terms = entryRow(AppIcon::article, u"terms"_s);
    rows.privacy = entryRow(AppIcon::shield, u"privacy"_s);
    for (ListSectionRow* legal : {rows.terms, rows.privacy}) {
        legal->setTrailing(new AppIconView(AppIcon::arrowForward, kOpenIconSize, PaletteRole::textSecondary));
    }
    rows.signOut = entryRow(AppIcon::logout, u"signOut"_s);
    rows.signOut->setDanger(true);
    rows.deleteAccount = entryRow(AppIcon::deleteOutline, u"deleteAccount"_s);
    rows.deleteAccount->setDanger(true);

    rows.friends->setOnTap([this] { read(navigationProvider).go(u"/home/me/friends"_s); });
    rows.requests->setOnTap([this] { read(navigationProvider).go(u"/home/me/requests"_s); });
    rows.blocked->setOnTap([this] { read(navigationProvider).go(u"/home/me/blocked"_s); });
    rows.saved->setOnTap([this] { read(navigationProvider).push(u"/home/me/saved"_s); });
    rows.settings->setOnTap([this] { read(navigationProvider).push(u"/home/me/settings"_s); });
    rows.terms->setOnTap([this] { openLegalPage(true); });
    rows.privacy->setOnTap([this] { openLegalPage(false); });
    rows.signOut->setOnTap([this] { detach(signOut(), u"me: not signed out"_s); });
    rows.deleteAccount->setOnTap([this] { detach(deleteAccount(), u"me: account not deleted"_s); });

    // Titled in the language in force at each rebuild.
    rows.preferences = new ListSection(u"Preferences"_s, {rows.friends, rows.requests, rows.blocked, rows.saved, rows.settings, rows.terms,
                                                rows.privacy, rows.signOut});
    rows.preferences->setObjectName(u"preferences"_s);
    column->addWidget(rows.preferences);
    column->addWidget(gap(kSectionGap));
    column->addWidget(new ListSection(QString(), {rows.deleteAccount}));

    m_error = new FormErrorText;
    auto* errorHolder = new QWidget;
    auto* errorPadding = new QVBoxLayout(errorHolder);
    // The padding belongs to the holder and not to the error text, so rebuild has to hide the
    // holder to make the space go away as well.
    errorPadding->setContentsMargins(20, 16, 20, 0);
    errorPadding->addWidget(m_error);
    column->addWidget(errorHolder);
    column->addStretch(1);

    // Centred once the window is wider than the content.
    auto* page = new QWidget;
    page->setObjectName(u"mePage"_s);
    // The content takes all the width up to kMaxWidth, and the two stretches share what is left.
    // On a page 1000 wide the content gets 720 and each side 140; on one 600 wide the sides get
    // nothing.
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"meScroll"_s);
    m_scroll->setWidget(page);
    // Lets the page follow the width of the viewport. Without it the page would keep its own size,
    // and the centring and the hidden horizontal bar would not work out.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_scroll);

    connect(read(appLifecycleProvider).get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) {
            refreshOnResume();
        }
    });
    // Must stay last: rebuild uses the header, the gaps, the rows and the error text without
    // checking that they exist. If no localizations scope is found yet, this first pass sets up
    // what it reads and returns before the texts.
    rebuildNow();
}

// Defined here and not in the header because m_rows is a unique_ptr to Rows, which is complete
// only in this source. The guard is disposed while the tab's members still exist; Qt deletes the
// child widgets later, in the base destructor.
MeTab::~MeTab() {
    m_guard->dispose();
}

bool MeTab::deleteRunning() const {
    return m_actions->deleteRunning();
}

// Stores the choice only. The rebuild that follows moves the mark in the tab bar, swaps the body,
// sets the gap below it and, for the media tab, may start loading more posts.
void MeTab::selectTab(ProfileTab tab) {
    m_tab = tab;
    requestRebuild();
}

// Hands back the action's task, so a caller can await the end of it; the row's tap handler has
// nobody to wait and detaches it instead.
QCoro::Task<> MeTab::signOut() {
    return m_actions->signOut();
}

QCoro::Task<> MeTab::deleteAccount() {
    return m_actions->deleteAccount();
}

void MeTab::refreshOnResume() {
    const std::optional<qint64> id = signedInUserId(read(sessionControllerProvider));
    // A list nobody shows is not made for it.
    if (!id || !container().exists(postsPageProvider(*id))) {
        return;
    }
    detach(ignoringFailure(read(postsPageProvider(*id).notifier()).refresh()), u"me: posts not refreshed"_s);
}

// Posts come in pages and not every post has media, so one page may give too few items for the
// preview. Each call asks for one more page at most, and the rebuild after that page arrives
// checks again. With 3 items found of the 7 wanted and a next page present it loads; with 7 or
// more, or no next page, it stops.
void MeTab::loadMoreMediaIfShort(qint64 userId) {
    const AsyncValue<PostsPage>& list = read(postsPageProvider(userId));
    if (m_tab != ProfileTab::media || !list.hasValue()) {
        return;
    }
    const PostsPage& page = list.value();
    const bool hasTooFewMediaItems = profileMediaItems(page.posts).size() < kMediaPreviewItems;
    // A failed load stops the chain as well; otherwise each later rebuild would send the same
    // request again.
    if (!page.next || page.loadingMore || page.loadMoreFailed || !hasTooFewMediaItems) {
        return;
    }
    // Right after this frame; the list's own flag keeps the loads from overlapping.
    QTimer::singleShot(0, this, [this, userId] {
        // The list may have gone between the rebuild and this call, for instance after signing
        // out, and reading its notifier would make it anew. The timer itself is bound to the tab
        // and does not fire once the tab is destroyed.
        if (container().exists(postsPageProvider(userId))) {
            detach(read(postsPageProvider(userId).notifier()).loadMore(), u"me: media preview not filled"_s);
        }
    });
}

// The key of the body does not contain the language, so without clearing it showBody would find
// nothing changed and keep the body in the old language.
bool MeTab::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        m_bodyShown.clear();
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void MeTab::rebuild() {
    const SessionState& session = watch(sessionControllerProvider);
    const auto* signedIn = std::get_if<SignedIn>(&session);
    const std::optional<UserAccount> account = signedIn ? std::optional<UserAccount>(signedIn->account) : std::nullopt;
    const AsyncValue<QList<User>>& friends = watch(friendsProvider);
    // No value is kept apart from zero: until the friends have loaded the count is left out of the
    // header and the row, while an empty list shows 0. For the requests below the two cases are
    // alike, as neither gets a badge.
    const std::optional<int> friendCount = friends.hasValue() ? std::optional<int>(int(friends.value().size())) : std::nullopt;
    const AsyncValue<QList<User>>& requests = watch(friendRequestsProvider(true));
    const int requestCount = requests.hasValue() ? int(requests.value().size()) : 0;
    // The value is not used here. Watching makes the arrival of a page rebuild the tab, which is
    // what carries loadMoreMediaIfShort from one page to the next.
    if (account) {
        watch(postsPageProvider(account->id));
    }
    const bool online = m_presence.online(watch(chatRepositoryProvider), account ? account->showPresence : true);
    if (account) {
        loadMoreMediaIfShort(account->id);
    }
    // Comes after the watches on purpose: the tab already follows its providers when it returns
    // here, and a later rebuild with a scope fills in the texts.
    if (!LocalizationsScope::find(this)) {
        return;
    }

    m_pageHeader->setTitle(localizedText(this, u"Profile"_s, u"Профайл"_s));
    m_pageHeader->setEyebrow(localizedText(this, u"Account"_s, u"Бүртгэл"_s));
    m_settingsButton->setToolTip(localizedText(this, u"Settings"_s, u"Тохиргоо"_s));

    ProfileHeaderContent header;
    header.userId = account ? account->id : 0;
    header.name = account ? account->displayName.value_or(QString()) : QString();
    if (account) {
        header.photo = account->avatar;
        if (account->avatar) {
            header.photoLabel = localizedText(this, u"Profile photo"_s, u"Профайл зураг"_s);
        }
        header.email = account->email;
        header.bio = account->bio;
    }
    header.online = online;
    // Captures only this, as the content is kept by the header beyond this call and must not refer
    // to the locals of the rebuild.
    header.onEdit = [this] { read(navigationProvider).go(u"/home/me/edit"_s); };
    if (friendCount) {
        header.stats << ProfileStat{QString::number(*friendCount), profileStatLabel(this, *friendCount, u"friend"_s, u"friends"_s, u"найз"_s),
                                    u"friendsStat"_s};
    }
    if (account && account->stats) {
        const AccountStats& stats = *account->stats;
        header.stats << ProfileStat{QString::number(stats.posts), profileStatLabel(this, stats.posts, u"post"_s, u"posts"_s, u"пост"_s), u"postsStat"_s};
        header.stats << ProfileStat{QString::number(stats.saved), localizedText(this, u"saved"_s, u"хадгалсан"_s), u"savedStat"_s};
    }
    m_header->setContent(header);
    // The bar exists just while somebody is signed in. It is made or removed only when that
    // changes, so ordinary rebuilds keep the bar and merely set its selected tab.
    if (account && !m_header->tabBar()) {
        m_header->setTabBar(new ProfileTabBar(m_tab, [this](ProfileTab tab) { selectTab(tab); }));
    } else if (!account && m_header->tabBar()) {
        m_header->setTabBar(nullptr);
    }
    if (m_header->tabBar()) {
        m_header->tabBar()->setSelected(m_tab);
    }

    if (account) {
        showBody(*account);
    } else {
        // The key is cleared together with the body. If it stayed, signing in again with the same
        // account and tab would match it, and showBody would return without making a body.
        delete m_body;
        m_body = nullptr;
        m_bodyShown.clear();
    }
    m_belowBody->setVisible(account.has_value());
    // The About card gets 16 below it; the post rows and the media grid get 4.
    m_belowBody->setFixedHeight(m_tab == ProfileTab::about ? kAboutGapBelow : kRowsGapBelow);

    const std::optional<ProfileCompleteness> completeness = account ? std::optional(ProfileCompleteness::of(*account)) : std::nullopt;
    // False when signed out as well, since there is no completeness then; the card and its gap
    // always appear and vanish together.
    const bool askToComplete = completeness && !completeness->isComplete();
    m_completeness->setVisible(askToComplete);
    m_completenessGap->setVisible(askToComplete);
    if (completeness) {
        m_completeness->setCompleteness(*completeness);
    }

    showRows(friendCount, requestCount);
    m_error->setMessage(m_guard->errorText().value_or(QString()));
    m_error->parentWidget()->setVisible(m_guard->errorText().has_value());
}

// Compares a key of what would be shown with the key of the present body and leaves the body alone
// when they match, so a rebuild caused by, say, a friend count does not replace widgets in use.
void MeTab::showBody(const UserAccount& account) {
    // What the body shows, in words: it is made again only when that changes.
    QString shown = QString::number(account.id) + u'|' + nameOf(m_tab);
    if (m_tab == ProfileTab::about) {
        // These are the account fields makeBody reads for the About tab, and a field added there
        // has to be added here too, or its change would not show. The other tabs need only the
        // account id and the tab's name, so an edited bio leaves them as they are.
        shown += u'|' + account.bio.value_or(QString()) + u'|' + account.email.value_or(QString()) + u'|' +
                 account.contactPhone.value_or(QString()) + u'|' + (account.createdAt ? account.createdAt->toIsoString() : QString());
    }
    if (shown == m_bodyShown) {
        return;
    }
    // Deleting the widget also takes it out of its layout, so m_bodyHolder has one body at most.
    // On the first call the pointer is null and the delete does nothing.
    delete m_body;
    m_body = makeBody(account);
    m_bodyShown = shown;
    m_bodyHolder->addWidget(m_body);
}

// Returns a widget that showBody puts into the layout and owns through m_body. It needs the
// localizations scope, which rebuild has checked before coming here.
QWidget* MeTab::makeBody(const UserAccount& account) {
    // Copied because the lambdas below run after this call, when the account, a local of rebuild,
    // no longer exists.
    const qint64 id = account.id;
    if (m_tab == ProfileTab::about) {
        QList<ProfileAboutRow> rows;
        // Trimmed first, so a bio made of spaces alone gets no row.
        const QString bio = account.bio.value_or(QString()).trimmed();
        if (!bio.isEmpty()) {
            rows << ProfileAboutRow{AppIcon::person, localizedText(this, u"Bio"_s, u"Танилцуулга"_s), bio, u"aboutBio"_s};
        }
        if (account.email) {
            rows << ProfileAboutRow{AppIcon::mail, localizedText(this, u"Email"_s, u"Имэйл"_s), *account.email, u"aboutEmail"_s};
        }
        if (account.contactPhone && !account.contactPhone->isEmpty()) {
            rows << ProfileAboutRow{AppIcon::call, localizedText(this, u"Phone number"_s, u"Утасны дугаар"_s), *account.contactPhone,
                                    u"aboutPhone"_s};
        }
        // The day is that of the user's own time zone: an account made late in the evening by UTC
        // may show the next day further east.
        if (account.createdAt) {
            rows << ProfileAboutRow{AppIcon::schedule, localizedText(this, u"Joined"_s, u"Бүртгүүлсэн"_s),
                                    account.createdAt->toDateTime().toLocalTime().toString(u"yyyy.MM.dd"_s), u"aboutJoined"_s};
        }
        // Made whether or not there are rows, because the card takes both.
        auto* empty = new EmptyState(AppIcon::info, localizedText(this, u"Nothing to show yet"_s, u"Одоогоор харуулах мэдээлэл алга"_s));
        empty->setObjectName(u"profileAboutEmpty"_s);
        return new ProfileAboutCard(rows, empty);
    }
    if (m_tab == ProfileTab::media) {
        // The empty state is passed as a function, so it is made by the grid's code when called
        // for and not in advance. The last argument leads to the whole list on the profile page.
        return buildProfileMediaGrid(
            container(),
            [this] {
                auto* empty = new EmptyState(AppIcon::photoLibrary,
                                             localizedText(this, u"No photos or videos yet"_s, u"Одоогоор зураг, видео алга"_s));
                empty->setObjectName(u"profileNoMedia"_s);
                return empty;
            },
            id, kMediaPreviewItems, [this, id] { openOwnProfileTab(read(navigationProvider), id, ProfileTab::media); });
    }
    return buildProfileRecentPosts(
        container(),
        [this] {
            // The button goes to the empty state as its action, so it lives and ends with that
            // widget.
            auto* newPost = new QPushButton(localizedText(this, u"New post"_s, u"Пост бичих"_s));
            newPost->setObjectName(u"profileNewPost"_s);
            setButtonVariant(newPost, ButtonVariant::tonal);
            connect(newPost, &QPushButton::clicked, this, [this] { read(navigationProvider).go(u"/home/feed/compose"_s); });
            auto* empty = new EmptyState(AppIcon::article,
                                         localizedText(this, u"You have not shared a post yet"_s, u"Та одоогоор пост хуваалцаагүй байна"_s),
                                         QString(), newPost);
            empty->setObjectName(u"profileNoPosts"_s);
            return empty;
        },
        id, kPostPreviewItems, [this, id] { openOwnProfileTab(read(navigationProvider), id, ProfileTab::posts); });
}

// Runs at every rebuild and must give the same result when nothing changed, so it sets each text
// and state outright and creates or removes only the badge and the spinners.
void MeTab::showRows(const std::optional<int>& friendCount, int requestCount) {
    Rows& rows = *m_rows;
    rows.preferences->titleLabel()->setText(localizedText(this, u"Preferences"_s, u"Тохиргоо"_s));
    rows.friends->setTitle(localizedText(this, u"Friends"_s, u"Найзууд"_s));
    rows.friends->setValue(friendCount ? QString::number(*friendCount) : QString());
    rows.requests->setTitle(localizedText(this, u"Friend requests"_s, u"Найзын хүсэлтүүд"_s));
    // The badge is made once and then only recounted: going from 2 to 5 requests keeps the widget,
    // going to 0 takes it off the row.
    if (requestCount != 0) {
        if (!rows.requestBadge) {
            rows.requestBadge = new UnreadBadge(requestCount);
            rows.requestBadge->setObjectName(u"requestCount"_s);
            rows.requests->setTrailing(rows.requestBadge);
        }
        rows.requestBadge->setCount(requestCount);
    } else if (rows.requestBadge) {
        // The pointer is dropped with the badge, so the next request makes a new one instead of
        // using one the row has given up.
        rows.requests->setTrailing(nullptr);
        rows.requestBadge = nullptr;
    }
    rows.blocked->setTitle(localizedText(this, u"Blocked people"_s, u"Блоклосон хүмүүс"_s));
    rows.saved->setTitle(localizedText(this, u"Saved"_s, u"Хадгалсан"_s));
    rows.settings->setTitle(localizedText(this, u"Settings"_s, u"Тохиргоо"_s));
    rows.settings->setSubtitle(localizedText(this, u"Account, privacy, notifications and appearance"_s, u"Бүртгэл, нууцлал, мэдэгдэл, харагдац"_s));
    rows.terms->setTitle(localizedText(this, u"Terms of Service"_s, u"Үйлчилгээний нөхцөл"_s));
    rows.privacy->setTitle(localizedText(this, u"Privacy Policy"_s, u"Нууцлалын бодлого"_s));

    const bool busy = m_guard->busy();
    const int cooldown = m_guard->cooldown().remaining();
    rows.signOut->setTitle(localizedText(this, u"Sign out"_s, u"Гарах"_s));
    // The remaining seconds stand only while at least one is left; an empty subtitle takes the
    // countdown away again.
    rows.signOut->setSubtitle(cooldown >= 1 ? PrimaryActionButton::countdownText(this, cooldown) : QString());
    // The guard tells that something is running but not what, so deleteRunning decides which row
    // gets the spinner. With a deletion running, sign out shows none, yet both rows are disabled
    // because they share the guard.
    showSpinner(rows.signOut, busy && !deleteRunning(), this);
    rows.signOut->setEnabled(m_guard->canSubmit());
    rows.deleteAccount->setTitle(localizedText(this, u"Delete account"_s, u"Бүртгэл устгах"_s));
    showSpinner(rows.deleteAccount, busy && deleteRunning(), this);
    rows.deleteAccount->setEnabled(m_guard->canSubmit());
}

// The address is built in the callback, from the language code it is given, and the page is
// captured by value because the task may outlast this call.
void MeTab::openLegalPage(bool terms) {
    const LegalPage page = terms ? LegalPage::terms : LegalPage::privacy;
    detach(openExternalLink(this, read(linkLauncherProvider), [page](const QString& languageCode) { return legalPageUrl(page, languageCode); }),
           u"me: legal page not opened"_s);
}

} // namespace ravolin
