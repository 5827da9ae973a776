/*
 * Shows one user's profile: header, friendship buttons, shared chat media and a tab of posts,
 * media or personal details, or a centred notice while no user is known. The constructor builds
 * the lasting widgets once, and rebuild() then reads the providers, turns them into a
 * ProfileAccess and hands that to the show methods, which set visibility, texts and content.
 * Button presses run coroutines through one shared SubmitGuard; a friend action leaves its result
 * in m_optimistic, which rebuild() prefers until a settled user record arrives. Shared media takes
 * its own path: it is loaded from the chat room given in the parameters, stored in m_sharedMedia,
 * and shown by the next rebuild. Scrolling near the end asks the user's post list for its next
 * page, for the user that rebuild() left in m_loadMoreUserId.
 */
#include "features/people/ui/user_profile_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/theme/text_style.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/empty_state.h"
#include "core/ui/form_error_text.h"
#include "core/ui/full_screen_page.h"
#include "core/ui/navigation.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/section_header.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/group_info_screen.h"
#include "features/chat/ui/message_actions.h"
#include "features/feed/hidden_post_authors.h"
#include "features/feed/post_list_providers.h"
#include "features/media/attachment_views.h"
#include "features/media/media_cache_manager.h"
#include "features/media/media_viewer_screen.h"
#include "features/people/blocks_controller.h"
#include "features/people/people_api.h"
#include "features/people/report_sheet.h"
#include "features/people/ui/people_buttons.h"
#include "features/people/ui/profile_post_rows.h"
#include "features/people/ui/profile_sections.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The stored messages of the direct room whose photos and videos the page shows.
constexpr int kSharedMediaMessages = 200;
// The next page of posts loads once less than this is left below the view, in pixels.
constexpr int kLoadMoreDistance = 600;
// The page's side margins.
constexpr int kPagePadding = 16;

// True for an ApiError with this code whatever its HTTP status; another exception type gives
// false. The failure must not be null, since rethrowing a null exception_ptr is undefined, so
// callers test it first.
bool isUserNotFound(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.code() == u"USER_NOT_FOUND"_s;
    } catch (...) {
        return false;
    }
}

// Narrower than isUserNotFound: the status must be 404 as well. rebuild() uses it to choose the
// "not available" notice over the error with a retry button. The failure must not be null here
// either.
bool isUnavailable(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.status() == 404 && error.code() == u"USER_NOT_FOUND"_s;
    } catch (...) {
        return false;
    }
}

} // namespace

// Turns the messages round before collecting, so the media of the latest message comes first:
// messages 1, 2, 3 are passed on as 3, 2, 1. The caller's list stays as it was.
QList<ProfileSharedMedia> sharedMediaItems(const QList<ChatMessage>& oldestFirst) {
    QList<ChatMessage> newestFirst(oldestFirst.crbegin(), oldestFirst.crend());
    return sharedMediaOf(newestFirst);
}

// The controls under the bio: the guard's error, the friendship buttons, the load's
// failure while the friendship is not known, and "Send a message".
struct UserProfileScreen::ActionsBlock {
    // The pointers here own nothing: the widgets belong to the Qt parent tree, and freeing the
    // block leaves them alone.
    QWidget* widget;
    FormErrorText* guardError;
    QPushButton* addFriend;
    QPushButton* requestSent;
    // Holds accept and decline, so that the pair is shown or hidden with one call.
    QWidget* incoming;
    QPushButton* accept;
    QPushButton* decline;
    QPushButton* friends;
    // The view made by errorView; the next two fields point at the text and the button inside it.
    QWidget* loadError;
    FormErrorText* loadErrorText;
    QPushButton* loadRetry;
    PrimaryActionButton* writeMessage;
};

namespace {

// The load's failure in words, with "Try again" ("profileRetry"), keyed key.
QWidget* errorView(const QString& key, FormErrorText*& text, QPushButton*& retry, std::function<void()> onRetry) {
    // Made without a parent, so the caller must give it one. The text and the button come back
    // through the reference parameters, because the caller fills in their words later, when the
    // language is known.
    auto* view = new QWidget;
    view->setObjectName(key);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    text = new FormErrorText(QString(), view);
    text->setObjectName(u"profileErrorText"_s);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    retry = peopleButton(ButtonVariant::text, u"profileRetry"_s, std::nullopt, view);
    // The view is the connection's context, so the callback goes when the view does.
    QObject::connect(retry, &QPushButton::clicked, view, [onRetry = std::move(onRetry)] { onRetry(); });
    column->addWidget(text);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return view;
}

QString loadErrorText(const QWidget* context, const std::exception_ptr& failure) {
    // The code alone decides here, so a USER_NOT_FOUND with a status other than 404 also gets
    // these words. So does a 404 when the page already has a user to show, since the "not
    // available" notice appears only without one.
    if (isUserNotFound(failure)) {
        return localizedText(context, u"This person deleted their account"_s, u"Энэ хэрэглэгч бүртгэлээ устгасан"_s);
    }
    const AppLocalizations& texts = appLocalizationsOf(context);
    // A failure that has no message of its own falls back to the generic text, so the result is
    // not left without words.
    return errorMessage(texts, failure).value_or(genericErrorText(texts));
}

} // namespace

// Creates the widgets for both states of the page, m_centre before a user is known and m_scroll
// after. Labels start empty, because rebuild() sets them and sets them again when the language
// changes.
UserProfileScreen::UserProfileScreen(Parameters parameters, QWidget* parent)
    : ConsumerWidget(parent),
      m_parameters(std::move(parameters)),
      m_tab(m_parameters.initialTab.value_or(ProfileTab::posts)),
      m_guard(new SubmitGuard(this, read(timerFactoryProvider))) {
    setObjectName(u"UserProfileScreen"_s);
    // A change in the guard's error, busy state or cooldown reaches the buttons by way of a
    // rebuild, where showActions reads the guard.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });

    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] { read(navigationProvider).pop(); },
                              RvIconButtonVariant::outlined, this);
    m_back->setObjectName(u"profileBack"_s);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary, this);
    m_title->setObjectName(u"profileTitle"_s);
    m_title->setAccessibleDescription(u"heading"_s);
    m_menu = new QMenu(this);
    m_menuButton = new RvIconButton(AppIcon::more, QString(), [this] {
        // The point (0, height) is the button's lower left corner, so the menu opens right under
        // it.
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    }, RvIconButtonVariant::outlined, this);
    m_menuButton->setObjectName(u"profileMenu"_s);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(kPagePadding, 12, kPagePadding, 8);
    bar->setSpacing(12);
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_menuButton);

    // Before a user is known.
    m_centre = new QWidget(this);
    auto* centre = new QVBoxLayout(m_centre);
    m_unavailable = new ThemedText(QString(), TextStyle(15, QFont::DemiBold), PaletteRole::textSecondary, m_centre);
    m_unavailable->setObjectName(u"profileUnavailable"_s);
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_spinner = new ProgressSpinner(m_centre);
    m_spinner->setObjectName(u"profileLoading"_s);
    m_loadError = errorView(u"profileLoadError"_s, m_loadErrorText, m_loadRetry, [this] {
        // The id is looked up at the click. Invalidating the record makes it load again, and the
        // watch in rebuild() brings the outcome back to the page.
        if (const std::optional<qint64> id = userId()) {
            container().invalidate(userProvider(*id));
        }
    });
    m_loadError->setParent(m_centre);
    centre->addStretch(1);
    centre->addWidget(m_unavailable);
    centre->addWidget(m_spinner, 0, Qt::AlignCenter);
    centre->addWidget(m_loadError);
    centre->addStretch(1);

    // Once a user is known: one scrolling column.
    auto* column = new QWidget;
    column->setObjectName(u"profileColumn"_s);
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(kPagePadding, 4, kPagePadding, 24);
    list->setSpacing(12);
    m_header = new UserProfileHeader(read(mediaCacheManagerProvider), column);
    list->addWidget(m_header);

    m_actions = std::make_unique<ActionsBlock>();
    ActionsBlock& actions = *m_actions;
    // Starts without a parent; the header receives it through setActions once the block is filled.
    actions.widget = new QWidget;
    actions.widget->setObjectName(u"profileActions"_s);
    auto* actionColumn = new QVBoxLayout(actions.widget);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(8);
    actions.guardError = new FormErrorText(QString(), actions.widget);
    actions.guardError->setObjectName(u"profileActionError"_s);
    actions.addFriend = peopleButton(ButtonVariant::filled, u"addFriend"_s, AppIcon::personAdd, actions.widget);
    actions.requestSent = peopleButton(ButtonVariant::outlined, u"requestSent"_s, AppIcon::schedule, actions.widget);
    actions.incoming = new QWidget(actions.widget);
    auto* incomingRow = new QHBoxLayout(actions.incoming);
    incomingRow->setContentsMargins(0, 0, 0, 0);
    incomingRow->setSpacing(8);
    actions.accept = peopleButton(ButtonVariant::filled, u"acceptFriend"_s, std::nullopt, actions.incoming);
    actions.decline = peopleButton(ButtonVariant::outlined, u"declineFriend"_s, std::nullopt, actions.incoming);
    incomingRow->addWidget(actions.accept, 1);
    incomingRow->addWidget(actions.decline, 1);
    actions.friends = peopleButton(ButtonVariant::tonal, u"friendsButton"_s, std::nullopt, actions.widget);
    // Disabled for good: it states the friendship and has no click handler. Unfriending is done
    // from the menu.
    actions.friends->setEnabled(false);
    actions.loadError = errorView(u"profileActionsError"_s, actions.loadErrorText, actions.loadRetry, [this] {
        if (const std::optional<qint64> id = userId()) {
            container().invalidate(userProvider(*id));
        }
    });
    actions.loadError->setParent(actions.widget);
    actions.writeMessage = new PrimaryActionButton(QString(), [this] { detach(sendMessage(), u"profile: message not opened"_s); },
                                                   u"writeMessage"_s, std::nullopt, actions.widget);
    // The order of this list is the order on the page, from the error at the top to "Send a
    // message" at the bottom. The casts give the elements one common type, without which the
    // braced list could not be looped over.
    for (QWidget* part : {static_cast<QWidget*>(actions.guardError), static_cast<QWidget*>(actions.addFriend),
                          static_cast<QWidget*>(actions.requestSent), actions.incoming, static_cast<QWidget*>(actions.friends),
                          actions.loadError, static_cast<QWidget*>(actions.writeMessage)}) {
        actionColumn->addWidget(part);
    }
    connect(actions.addFriend, &QPushButton::clicked, this,
            [this] { detach(runFriendAction(&FriendActionsNotifier::sendRequest), u"profile: request not sent"_s); });
    connect(actions.requestSent, &QPushButton::clicked, this,
            [this] { detach(confirmCancelRequest(), u"profile: request not cancelled"_s); });
    connect(actions.accept, &QPushButton::clicked, this,
            [this] { detach(runFriendAction(&FriendActionsNotifier::accept), u"profile: request not accepted"_s); });
    // Declining a received request and cancelling a sent one are the same notifier call,
    // cancelRequest; only the cancelling asks for confirmation first.
    connect(actions.decline, &QPushButton::clicked, this,
            [this] { detach(runFriendAction(&FriendActionsNotifier::cancelRequest), u"profile: request not declined"_s); });
    m_header->setActions(actions.widget);

    m_sharedCount = new ThemedText(QString(), TextStyle(12, QFont::DemiBold), PaletteRole::textSecondary);
    m_sharedCount->setObjectName(u"sharedCount"_s);
    m_sharedHeader = new SectionHeader(QString(), m_sharedCount, QMargins(4, 8, 4, 0), column);
    m_sharedHeader->setObjectName(u"sharedMediaHeader"_s);
    list->addWidget(m_sharedHeader);
    // An empty layout that keeps the grid's place in the column. showSharedMedia deletes and adds
    // the grid here without disturbing what stands above or below; m_tabHolder does the same for
    // the tab's content.
    m_sharedHolder = new QVBoxLayout;
    list->addLayout(m_sharedHolder);
    m_tabHolder = new QVBoxLayout;
    list->addLayout(m_tabHolder);
    // Takes up the spare height, so that a short profile stays at the top.
    list->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"profileScroll"_s);
    m_scroll->setWidget(column);
    // Lets the column take the width of the view, which fits with the horizontal scroll bar being
    // switched off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fires when the position changes, not when the content merely grows or is too short to
    // scroll. That second case is why scheduleMediaFill exists.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreOnScroll(); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);
    page->addWidget(m_centre, 1);
    page->addWidget(m_scroll, 1);

    // Without a chat room there is no shared media: m_repository stays null and m_sharedMedia
    // empty. onRoomChanged and loadSharedMedia rely on both the room id and the repository being
    // set, which holds because they are first reached from inside this block.
    if (m_parameters.chatRoomId) {
        m_repository = read(chatRepositoryProvider);
        if (m_repository) {
            m_roomChanged = connect(m_repository.get(), &ChatRepository::changed, this, [this] { onRoomChanged(); });
            detach(loadSharedMedia(), u"profile: shared media not loaded"_s);
        }
    }
    // This check comes before rebuildNow() below starts watching the record, so it tells a record
    // that was already there from one this page is about to load.
    if (const std::optional<qint64> id = userId()) {
        // A record another page loaded before is fetched again once this page shows.
        if (container().exists(userProvider(*id)) && !read(userProvider(*id)).isLoading()) {
            // Put off to the next turn of the event loop, after the constructor is done. With this
            // as the context, the call is dropped if the page is deleted first.
            QTimer::singleShot(0, this, [this, id] { read(friendActionsProvider)->refreshUser(*id); });
        }
    }
    // The profile may have changed while the app was in the background, so the record is fetched
    // again on return.
    connect(read(appLifecycleProvider).get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed && userId()) {
            read(friendActionsProvider)->refreshUser(*userId());
        }
    });
    // Must come last, as rebuild() touches the widgets and the guard made above.
    rebuildNow();
}

UserProfileScreen::~UserProfileScreen() {
    // QObject would break this connection only in its own destructor, after the members of this
    // class are gone. Breaking it here keeps onRoomChanged from running in between. With no chat
    // room the connection is empty and this does nothing.
    disconnect(m_roomChanged);
    m_guard->dispose();
}

// An id given in the parameters wins over the one of the initial user: with 7 given and an initial
// user 9 the result is 7. Empty when neither is there, and callers then do without the record, the
// tabs and the actions.
std::optional<qint64> UserProfileScreen::userId() const {
    if (m_parameters.userId) {
        return m_parameters.userId;
    }
    return m_parameters.initialUser ? std::optional<qint64>(m_parameters.initialUser->id) : std::nullopt;
}

// Reads without watching, so it can be called from click handlers; the watch at the start of
// rebuild() is what keeps the token alive meanwhile.
CancelToken UserProfileScreen::cancelToken() {
    return read(screenCancelTokenProvider(kProfileScreenKey));
}

bool UserProfileScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The key of the tab's content names the tab and its state but not the language. Without
        // clearing it, showTabContent would find the key unchanged and keep the texts of the old
        // language.
        m_tabContentShown.clear();
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void UserProfileScreen::selectTab(ProfileTab tab) {
    // Only the choice is stored; the rebuild moves the mark in the tab bar, decides whether
    // further pages may load, and swaps the content.
    m_tab = tab;
    requestRebuild();
}

void UserProfileScreen::rebuild() {
    // Watched so that the token lives, and is cancelled, with the pages that use it.
    watch(screenCancelTokenProvider(kProfileScreenKey));
    // Follows just the signed-in id, not the whole session.
    const std::optional<qint64> me = select(sessionControllerProvider, signedInUserId);
    const std::optional<qint64> id = userId();
    // False for the signed-in user's own id and also when the page has no id at all. If nobody is
    // signed in, a given id counts as another person.
    const bool other = id && id != me;
    std::optional<User> user = m_parameters.initialUser;
    bool loading = false;
    std::exception_ptr loadFailure;
    if (id) {
        const AsyncValue<User>& record = watch(userProvider(*id));
        // Value, loading and failure are taken separately, so a failed load does not take away a
        // user who is already known: the record's value or the initial user stays on show.
        if (record.hasValue()) {
            user = record.value();
        }
        loading = record.isLoading();
        loadFailure = record.hasError() ? record.error() : nullptr;
        // The record that comes after an action shows in place of the guess.
        listen(userProvider(*id), [this](const std::optional<AsyncValue<User>>&, const AsyncValue<User>& next) {
            // The guess is dropped only for a value that has finished loading. A value still
            // marked as loading may date from before the action and would bring back the old
            // buttons for a moment.
            if (next.hasValue() && !next.isLoading() && m_optimistic) {
                m_optimistic.reset();
                requestRebuild();
            }
        });
    }
    // Order of choice: nothing on one's own page, then the result of the last action, then what
    // the user record says. An empty value means not known, which is different from
    // Friendship::none.
    const std::optional<Friendship> friendship = !other ? std::nullopt : m_optimistic ? m_optimistic : user ? user->friendship : std::nullopt;
    bool blocked = false;
    if (id) {
        const AsyncValue<QList<User>>& blockedList = watch(blockedUsersProvider);
        // While the list of blocked users is loading or has failed, the person counts as not
        // blocked.
        if (blockedList.hasValue() && !blockedList.hasError()) {
            const QList<User>& people = blockedList.value();
            blocked = std::any_of(people.begin(), people.end(), [&](const User& person) { return person.id == *id; });
        }
    }
    const bool hasRepository = watch(chatRepositoryProvider) != nullptr;
    // The rules on who may see or do what are applied in this one call; the code below and the
    // show methods follow its flags.
    const ProfileAccess access = profileAccess(ProfileFacts{!other, friendship, blocked, hasRepository});
    const bool canSeePosts = id && user && access.canSeePosts;
    if (canSeePosts) {
        // Watched only when the posts may be seen, so a profile closed to this user does not ask
        // for them. The watch also brings a rebuild when a new page arrives, which
        // scheduleMediaFill depends on.
        watch(postsPageProvider(*id));
    }
    // Empty on the About tab or when the posts may not be seen, which turns loadMoreOnScroll into
    // a no-op there.
    m_loadMoreUserId = canSeePosts && m_tab != ProfileTab::about ? id : std::nullopt;

    // Words can be looked up only once a LocalizationsScope is found for this page. Until then
    // visibility is still set, but the labels wait for a later rebuild.
    const bool texts = LocalizationsScope::find(this) != nullptr;
    if (texts) {
        m_title->setText(localizedText(this, u"Profile"_s, u"Профайл"_s));
        m_back->setToolTip(localizedText(this, u"Back"_s, u"Буцах"_s));
        m_menuButton->setToolTip(localizedText(this, u"More"_s, u"Бусад"_s));
    }
    m_centre->setVisible(!user);
    m_scroll->setVisible(user.has_value());
    showMenu(access, other && user.has_value());
    if (!user) {
        // At most one of the notice, the error and the spinner shows. A 404 with USER_NOT_FOUND
        // gives the notice without a retry, another failure gives the error with one, and the
        // spinner needs a load under way with no failure.
        const bool unavailable = loadFailure && isUnavailable(loadFailure);
        m_unavailable->setVisible(unavailable);
        m_loadError->setVisible(loadFailure && !unavailable);
        m_spinner->setVisible(!loadFailure && loading);
        if (texts) {
            m_unavailable->setText(localizedText(this, u"This profile is not available"_s, u"Энэ профайл харагдах боломжгүй"_s));
            if (loadFailure) {
                m_loadErrorText->setMessage(loadErrorText(this, loadFailure));
            }
            m_loadRetry->setText(localizedText(this, u"Try again"_s, u"Дахин оролдох"_s));
        }
        return;
    }
    if (!texts) {
        return;
    }
    ProfileHeaderContent content;
    content.userId = user->id;
    content.name = user->displayName.value_or(QString());
    content.photo = user->avatar;
    if (user->avatar) {
        content.photoLabel = localizedText(this, u"Profile photo"_s, u"Профайл зураг"_s);
    }
    // The email goes under the name or in the About tab, each by its own flag of the access.
    if (access.emailUnderName) {
        content.email = user->email;
    }
    content.bio = user->bio;
    content.online = access.activeNow && user->online;
    content.stats = stats(access, *user, !other);
    m_header->setContent(content);
    // The tab bar is made once, when a user with an id is first shown; later rebuilds only move
    // its selection.
    if (id && !m_header->tabBar()) {
        m_header->setTabBar(new ProfileTabBar(m_tab, [this](ProfileTab tab) { selectTab(tab); }));
    }
    if (m_header->tabBar()) {
        m_header->tabBar()->setSelected(m_tab);
    }
    // The load's failure appears among the buttons only when it is the reason they are absent:
    // another person, not blocked, with an unknown friendship. If the friendship is known, the
    // buttons stay usable and the failure is not shown.
    showActions(access, friendship, other && !blocked && !friendship && loadFailure);
    m_actions->loadErrorText->setMessage(loadFailure ? loadErrorText(this, loadFailure) : QString());
    showSharedMedia();
    if (id) {
        showTabContent(access, *user, !other);
    }
    if (m_tab == ProfileTab::media && m_loadMoreUserId) {
        scheduleMediaFill();
    }
}

QList<ProfileStat> UserProfileScreen::stats(const ProfileAccess& access, const User& user, bool own) const {
    QList<ProfileStat> shown;
    // A record without counts gives an empty list rather than zeros.
    if (!user.stats) {
        return shown;
    }
    const UserStats& counts = *user.stats;
    shown << ProfileStat{QString::number(counts.friends), profileStatLabel(this, counts.friends, u"friend"_s, u"friends"_s, u"найз"_s),
                         u"friendsStat"_s};
    if (access.postsCount) {
        shown << ProfileStat{QString::number(counts.posts), profileStatLabel(this, counts.posts, u"post"_s, u"posts"_s, u"пост"_s), u"postsStat"_s};
    }
    // The count is tested for being present, not for being above zero, so a known 0 is shown as "0
    // saved".
    if (own && access.savedCount && counts.saved) {
        shown << ProfileStat{QString::number(*counts.saved), localizedText(this, u"saved"_s, u"хадгалсан"_s), u"savedStat"_s};
    }
    return shown;
}

void UserProfileScreen::showActions(const ProfileAccess& access, std::optional<Friendship> friendship, bool showLoadError) {
    ActionsBlock& actions = *m_actions;
    // One guard serves the friend actions and "Send a message". Its error, busy state and cooldown
    // therefore show whichever of them was started, and the four friend buttons are enabled or
    // disabled together.
    const bool enabled = m_guard->canSubmit();
    actions.guardError->setMessage(m_guard->errorText().value_or(QString()));
    actions.guardError->setVisible(m_guard->errorText().has_value());
    const bool buttons = access.friendshipButtons;
    // Comparing an empty friendship with a value gives false, so while it is unknown none of the
    // four choices shows, "Add friend" included.
    actions.addFriend->setVisible(buttons && friendship == Friendship::none);
    actions.requestSent->setVisible(buttons && friendship == Friendship::outgoing);
    actions.incoming->setVisible(buttons && friendship == Friendship::incoming);
    actions.friends->setVisible(buttons && friendship == Friendship::friends);
    for (QPushButton* button : {actions.addFriend, actions.requestSent, actions.accept, actions.decline}) {
        button->setEnabled(enabled);
    }
    // A user whose friendship is not known: the buttons wait for the record.
    actions.loadError->setVisible(showLoadError);
    actions.writeMessage->setVisible(access.sendMessage);
    actions.writeMessage->setBusy(m_guard->busy());
    actions.writeMessage->setCountdown(m_guard->cooldown().remaining());
    actions.addFriend->setText(localizedText(this, u"Add friend"_s, u"Найз нэмэх"_s));
    actions.requestSent->setText(localizedText(this, u"Request sent"_s, u"Хүсэлт илгээсэн"_s));
    actions.accept->setText(localizedText(this, u"Accept"_s, u"Зөвшөөрөх"_s));
    actions.decline->setText(localizedText(this, u"Decline"_s, u"Татгалзах"_s));
    actions.friends->setText(localizedText(this, u"Friends"_s, u"Найз"_s));
    actions.loadRetry->setText(localizedText(this, u"Try again"_s, u"Дахин оролдох"_s));
    actions.writeMessage->setText(localizedText(this, u"Send a message"_s, u"Мессеж бичих"_s));
    for (QPushButton* button : {actions.addFriend, actions.requestSent}) {
        refreshButtonIcon(button);
    }
}

void UserProfileScreen::showMenu(const ProfileAccess& access, bool recordKnown) {
    // No menu entries for one's own page or while no user is known; the button is then hidden as
    // well.
    const QStringList entries = recordKnown ? access.menu : QStringList();
    m_menuButton->setVisible(!entries.isEmpty());
    // Leaves a filled menu alone, so that a rebuild does not pull the entries from under an open
    // menu. The test for actions lets an empty menu through: if the first call found no
    // LocalizationsScope, m_menuShown was already set, and the same entries must still be filled
    // in later.
    if (entries == m_menuShown && !m_menu->actions().isEmpty()) {
        return;
    }
    m_menuShown = entries;
    m_menu->clear();
    if (!LocalizationsScope::find(this)) {
        return;
    }
    for (const QString& value : entries) {
        QString label;
        if (value == u"unfriend"_s) {
            label = localizedText(this, u"Unfriend"_s, u"Найзаас хасах"_s);
        } else if (value == u"block"_s) {
            label = localizedText(this, u"Block"_s, u"Блоклох"_s);
        } else if (value == u"unblock"_s) {
            label = localizedText(this, u"Unblock"_s, u"Блокоос гаргах"_s);
        } else {
            label = localizedText(this, u"Report"_s, u"Гомдол гаргах"_s);
        }
        QAction* action = m_menu->addAction(label);
        // The entry's value is both the object name and what onMenuSelected receives, so choosing
        // an action does not depend on the translated label.
        action->setObjectName(value);
        connect(action, &QAction::triggered, this, [this, value] { onMenuSelected(value); });
    }
}

void UserProfileScreen::showSharedMedia() {
    m_sharedHeader->setTitle(localizedText(this, u"Shared media"_s, u"Хуваалцсан медиа"_s));
    m_sharedCount->setText(QString::number(m_sharedMedia.size()));
    m_sharedHeader->setVisible(!m_sharedMedia.isEmpty());
    // Nothing to do when the list is the one on show and its grid exists, or when there is nothing
    // to show. Making the grid again at each rebuild would throw away views that are in use.
    if (m_sharedMedia == m_shownMedia && (m_sharedGrid || m_sharedMedia.isEmpty())) {
        return;
    }
    // Deleting a null pointer is allowed, so the first call needs no test. The pointer is cleared
    // because the method may return below without making a new grid.
    delete m_sharedGrid;
    m_sharedGrid = nullptr;
    m_shownMedia = m_sharedMedia;
    if (m_sharedMedia.isEmpty()) {
        return;
    }
    // The renewing callback holds this copy, so it keeps the repository alive and needs nothing
    // from the page.
    const std::shared_ptr<ChatRepository> repository = m_repository;
    // The grid's callbacks: the grid goes with the page.
    m_sharedGrid = new AttachmentGrid(
        m_sharedMedia, read(mediaCacheManagerProvider),
        [this](const ChatMessage& message, const ChatMedia& media) {
            detach(openSharedMedia(message, media), u"profile: shared media not opened"_s);
        },
        [repository](const ChatMessage& message) {
            detach(repository->refreshMediaLinksThrottled(message), u"profile: media links not renewed"_s);
        });
    m_sharedGrid->setObjectName(u"sharedMedia"_s);
    m_sharedHolder->addWidget(m_sharedGrid);
}

void UserProfileScreen::showTabContent(const ProfileAccess& access, const User& user, bool own) {
    // What the tab shows, in words: the content is made again only when it changes.
    QString shown = nameOf(m_tab);
    QWidget* content = nullptr;
    if (m_tab == ProfileTab::about) {
        QList<ProfileAboutRow> rows;
        // Trimmed first, so a bio of only spaces counts as empty and gets no row.
        const QString bio = user.bio.value_or(QString()).trimmed();
        if (!bio.isEmpty()) {
            rows << ProfileAboutRow{AppIcon::person, localizedText(this, u"Bio"_s, u"Танилцуулга"_s), bio, u"aboutBio"_s};
        }
        if (access.emailInAbout && user.email) {
            rows << ProfileAboutRow{AppIcon::mail, localizedText(this, u"Email"_s, u"Имэйл"_s), *user.email, u"aboutEmail"_s};
        }
        for (const ProfileAboutRow& row : rows) {
            // With the bio "Hi" and no email the key becomes the tab's name followed by
            // "|aboutBio=Hi". An edited bio gives another key, and the card is made again.
            shown += u'|' + row.key + u'=' + row.value;
        }
        if (shown == m_tabContentShown) {
            return;
        }
        auto* empty = new EmptyState(AppIcon::info, localizedText(this, u"Nothing to show yet"_s, u"Одоогоор харуулах мэдээлэл алга"_s));
        empty->setObjectName(u"profileAboutEmpty"_s);
        content = new ProfileAboutCard(rows, empty);
    } else if (access.postsView == ProfilePostsView::afterFriends) {
        shown += u"|afterFriends"_s;
        if (shown == m_tabContentShown) {
            return;
        }
        auto* note = new ThemedText(localizedText(this, u"Posts show once you are friends"_s, u"Найз болсны дараа постууд харагдана"_s),
                                    TextStyle(14), PaletteRole::textSecondary);
        note->setObjectName(u"postsAfterFriends"_s);
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        note->setContentsMargins(0, 32, 0, 32);
        content = note;
    } else {
        // The user's posts (Posts) and their photos and videos (Media): rows that follow
        // the user's post list, whole, with the next page's row at their end.
        const bool rows = access.postsView == ProfilePostsView::content;
        // Own and other differ in the key because the words for an empty list differ. With
        // "|nothing" the content stays null and the tab is left blank.
        shown += !rows ? u"|nothing"_s : own ? u"|own"_s : u"|other"_s;
        if (shown == m_tabContentShown) {
            return;
        }
        if (rows && m_tab == ProfileTab::media) {
            // The words for the empty state are passed as a function, so the widget is made by the
            // builder when it wants one and not ahead of time.
            content = buildProfileMediaGrid(container(), [this] {
                auto* empty = new EmptyState(AppIcon::photoLibrary, localizedText(this, u"No photos or videos yet"_s, u"Одоогоор зураг, видео алга"_s));
                empty->setObjectName(u"profileNoMedia"_s);
                return empty;
            }, user.id);
        } else if (rows) {
            content = buildProfileRecentPosts(container(), [this, own] {
                auto* empty = new EmptyState(AppIcon::article, own ? localizedText(this, u"You have not shared a post yet"_s, u"Та одоогоор пост хуваалцаагүй байна"_s)
                                                                   : localizedText(this, u"No posts yet"_s, u"Одоогоор пост алга"_s));
                empty->setObjectName(u"profileNoPosts"_s);
                return empty;
            }, user.id);
        }
    }
    // Reached only when the key has changed. The old content goes before the new one enters the
    // holder, so the two do not stand in the column together.
    delete m_tabContent;
    m_tabContent = content;
    m_tabContentShown = shown;
    if (m_tabContent) {
        m_tabHolder->addWidget(m_tabContent);
    }
}

// ---- Actions ------------------------------------------------------------------------

QCoro::Task<> UserProfileScreen::runFriendAction(FriendAction action) {
    // Runs one of the notifier's methods, given as a member pointer, inside the guard. Buttons and
    // confirmed dialogs share this path, so the guard's limits and error text apply to each of
    // them.
    const std::optional<qint64> id = userId();
    if (!id) {
        co_return;
    }
    const std::shared_ptr<FriendActionsNotifier> actions = read(friendActionsProvider);
    const CancelToken token = cancelToken();
    // Shared with the action, which runs on when the page goes.
    const auto result = std::make_shared<std::optional<Friendship>>();
    const qint64 userId = *id;
    // The task captures copies and not the page, so it can finish after the page is closed; what
    // it writes goes to the shared result and not to a member.
    const bool done = co_await lifetime().guard(m_guard->submit([actions, action, userId, token, result]() -> QCoro::Task<> {
        *result = co_await ((*actions).*action)(userId, token);
    }));
    // A run that did not go through, a result without a friendship or a cancelled token leaves the
    // buttons as they are. Otherwise the new state shows at once, before the record has been
    // fetched again.
    if (done && *result && !token.isCancelled()) {
        m_optimistic = *result;
        requestRebuild();
    }
}

QCoro::Task<bool> UserProfileScreen::confirm(ConfirmDialog dialog) {
    // A second request while a dialog is open is answered as a refusal, so a double press cannot
    // stack two dialogs.
    if (m_dialogOpen) {
        co_return false;
    }
    m_dialogOpen = true;
    bool yes = false;
    try {
        yes = co_await lifetime().guard(showConfirmDialog(this, std::move(dialog)));
    } catch (const LifetimeEnded&) {
        // Passed on without touching m_dialogOpen, since the page's lifetime has ended. The other
        // failures clear the flag first, or no dialog could be opened again on this page.
        throw;
    } catch (...) {
        m_dialogOpen = false;
        throw;
    }
    m_dialogOpen = false;
    co_return yes;
}

QCoro::Task<> UserProfileScreen::confirmCancelRequest() {
    const bool yes = co_await lifetime().guard(confirm(ConfirmDialog{
        .title = localizedText(this, u"Cancel your friend request?"_s, u"Найзын хүсэлтээ цуцлах уу?"_s),
        .text = QString(),
        .cancelText = localizedText(this, u"Cancel"_s, u"Болих"_s),
        .confirmText = localizedText(this, u"Cancel request"_s, u"Хүсэлт цуцлах"_s),
        .cancelKey = u"confirmNo"_s,
        .confirmKey = u"confirmCancelRequest"_s,
    }));
    if (yes) {
        co_await lifetime().guard(runFriendAction(&FriendActionsNotifier::cancelRequest));
    }
}

QCoro::Task<> UserProfileScreen::confirmUnfriend() {
    const bool yes = co_await lifetime().guard(confirm(ConfirmDialog{
        .title = localizedText(this, u"Remove from your friends?"_s, u"Найзаас хасах уу?"_s),
        .text = localizedText(this, u"You will no longer see each other's posts. You can send a request again later."_s,
                              u"Та хоёр бие биеийнхээ постыг харахгүй болно. Дараа нь дахин хүсэлт илгээж болно."_s),
        .cancelText = localizedText(this, u"Cancel"_s, u"Болих"_s),
        .confirmText = localizedText(this, u"Unfriend"_s, u"Найзаас хасах"_s),
        .cancelKey = u"confirmNo"_s,
        .confirmKey = u"confirmUnfriend"_s,
        .dangerous = true,
    }));
    if (yes) {
        co_await lifetime().guard(runFriendAction(&FriendActionsNotifier::unfriend));
    }
}

QCoro::Task<> UserProfileScreen::blockFromMenu() {
    const std::optional<qint64> id = userId();
    if (!id) {
        co_return;
    }
    // False here means the block did not take place, and the page then stays unchanged.
    const bool done = co_await lifetime().guard(setUserBlocked(this, container(), *id, true, cancelToken()));
    if (!done) {
        co_return;
    }
    // Blocking is shown as the end of a friendship right away. It is set before the user record is
    // invalidated, so the listener in rebuild() can replace it when the fresh record settles.
    m_optimistic = Friendship::none;
    // The person may stand in the friend list or among the requests, so those lists are loaded
    // again along with the record.
    container().invalidate(friendsProvider);
    container().invalidate(friendRequestsProvider);
    container().invalidate(userProvider(*id));
    requestRebuild();
}

void UserProfileScreen::onMenuSelected(const QString& value) {
    const std::optional<qint64> id = userId();
    if (!id) {
        return;
    }
    if (value == u"unfriend"_s) {
        detach(confirmUnfriend(), u"profile: not unfriended"_s);
    } else if (value == u"block"_s) {
        detach(blockFromMenu(), u"profile: not blocked"_s);
    } else if (value == u"unblock"_s) {
        detach(setUserBlocked(this, container(), *id, false, cancelToken()), u"profile: not unblocked"_s);
    } else if (value == u"report"_s) {
        // The menu offers "unblock" for a person who is blocked, so the entries last shown tell
        // the report whether the person already is.
        const bool blocked = m_menuShown.contains(u"unblock"_s);
        ReportTarget about;
        about.userId = *id;
        detach(reportUser(this, container(), blocked, about, cancelToken()), u"profile: report not sent"_s);
    }
}

QCoro::Task<> UserProfileScreen::sendMessage() {
    const std::optional<qint64> id = userId();
    const std::shared_ptr<ChatRepository> repository = read(chatRepositoryProvider);
    if (!id || !repository) {
        co_return;
    }
    const CancelToken token = cancelToken();
    // Shared with the task, which may outlive the page. The 0 is only a start value: it is read
    // after the task is done, when the room's id has replaced it.
    const auto roomId = std::make_shared<qint64>(0);
    const qint64 userId = *id;
    const bool done = co_await lifetime().guard(m_guard->submit([repository, userId, token, roomId]() -> QCoro::Task<> {
        try {
            *roomId = (co_await repository->openDirectChat(userId, token)).id;
        } catch (const ApiError& error) {
            // The error is thrown on under another code, USER_GONE, so the guard can tell a
            // missing chat partner from USER_NOT_FOUND elsewhere. Other failures go on unchanged.
            if (error.code() == u"USER_NOT_FOUND"_s) {
                throw ApiError(ApiErrorKind::http, 404, u"USER_GONE"_s);
            }
            throw;
        }
    }));
    // Opens the room only after success and while the page's token still stands, so a late answer
    // does not move someone who has left the page. Room 42 leads to "/home/chats/room?id=42".
    if (done && !token.isCancelled()) {
        read(navigationProvider).go(u"/home/chats/room?id="_s + QString::number(*roomId));
    }
}

// ---- Shared media -------------------------------------------------------------------

void UserProfileScreen::onRoomChanged() {
    // The signal belongs to the whole repository, so changes in other rooms arrive here too. The
    // revision filters them: seen 3 and now 3 does nothing, seen 3 and now 4 loads again.
    if (m_repository->roomRevision(*m_parameters.chatRoomId) != m_seenRevision) {
        detach(loadSharedMedia(), u"profile: shared media not loaded"_s);
    }
}

QCoro::Task<> UserProfileScreen::loadSharedMedia() {
    const std::shared_ptr<ChatRepository> repository = m_repository;
    const qint64 roomId = *m_parameters.chatRoomId;
    // Noted before the first wait. A message that arrives during the load raises the revision
    // above this number, so onRoomChanged starts another load instead of missing it.
    m_seenRevision = repository->roomRevision(roomId);
    try {
        const std::optional<ChatRoom> room = co_await lifetime().guard(repository->roomById(roomId));
        // Media is shown only from a direct chat with this very person. A missing room, a group, a
        // room without a peer or one with someone else ends here and leaves the section as it was.
        if (!room || room->kind == ChatKind::group || !room->peer || room->peer->id != userId()) {
            co_return;
        }
        const QList<ChatMessage> messages = co_await lifetime().guard(repository->loadMessages(roomId, kSharedMediaMessages));
        m_sharedMedia = sharedMediaItems(messages);
        requestRebuild();
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // Shared media is an extra, so its failure is only logged: the rest of the page works on,
        // and media loaded earlier stays.
        logFailure(u"chat media not loaded for profile"_s, std::current_exception());
    }
}

// Message and media are taken by value: the grid passes references, and a coroutine that waits
// needs copies of its own.
QCoro::Task<> UserProfileScreen::openSharedMedia(ChatMessage message, ChatMedia media) {
    const std::shared_ptr<ChatRepository> repository = m_repository;
    if (!repository) {
        co_return;
    }
    const QList<ChatMedia> visual = message.visualMedia();
    // The viewer opens at the pressed item's place among the message's visual media: the third
    // item gives index 2. If the item is not in that list, it opens at the first, index 0.
    const auto position = std::find_if(visual.begin(), visual.end(), [&](const ChatMedia& item) { return item.id == media.id; });
    ChatMessageOps ops;
    // These callbacks hold the repository itself, not the page, so links can be renewed for as
    // long as the viewer keeps them.
    ops.ensureFreshMediaLinks = [repository](ChatMessage shown) { return repository->ensureFreshMediaLinks(std::move(shown)); };
    ops.refreshMediaLinksThrottled = [repository](ChatMessage shown) {
        return repository->refreshMediaLinksThrottled(std::move(shown));
    };
    co_await openChatMediaViewer(this, ops, read(mediaCacheManagerProvider), defaultChatVideoViewBuilder(read(appLifecycleProvider)),
                                 [this](QWidget* page) { showFullScreenPage(this, page); }, message,
                                 position == visual.end() ? 0 : static_cast<int>(position - visual.begin()));
}

// ---- Paging -------------------------------------------------------------------------

int UserProfileScreen::remainingBelowView() const {
    // With a maximum of 2000 and a position of 1500, 500 pixels are left. Content that fits the
    // view has a maximum equal to its position, which gives 0 and so counts as being at the end.
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    return std::max(0, bar->maximum() - bar->value());
}

void UserProfileScreen::loadMoreOnScroll() {
    // Runs for each movement of the bar, so it may ask several times while the end is near; 500
    // pixels left is under 600 and asks, 700 does not.
    if (m_loadMoreUserId && remainingBelowView() < kLoadMoreDistance) {
        detach(read(postsPageProvider(*m_loadMoreUserId).notifier()).loadMore(), u"profile: next page not loaded"_s);
    }
}

void UserProfileScreen::scheduleMediaFill() {
    // After the frame, once the list has its new height.
    QTimer::singleShot(0, this, [this] {
        // Tested again because the tab or the visible part may have changed before the timer ran.
        // If a page of posts brings few photos, the grid stays short and cannot be scrolled; this
        // check then asks for the next page. Its arrival causes another rebuild and another check,
        // until enough lies below the view.
        if (m_tab == ProfileTab::media && m_scroll->isVisible()) {
            loadMoreOnScroll();
        }
    });
}

} // namespace ravolin
