/*
 * Builds the calls page once and from then on only shows, hides and relabels its widgets. State
 * arrives on two paths: rebuild() takes in the providers, the language and the group call actions
 * and ends in showHistory(), which also runs whenever m_paging reports a change. The history lives
 * in m_paging, while m_calls holds the call state from which each row's call-back offer is made.
 * Loads start from the constructor, the filter, the retry buttons, a pull, scrolling and the end
 * of a call, and their results are drawn from m_paging's state.
 */
#include "features/calls/calls_tab_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/ui/empty_state.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/navigation.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/segmented_choice.h"
#include "core/ui/snack_bar_host.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/call_contact.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_log_rows.h"
#include "features/calls/call_providers.h"
#include "features/calls/call_texts.h"
#include "features/calls/calls_api.h"
#include "features/calls/full_screen_call_card.h"
#include "features/calls/group_call_actions.h"
#include "features/calls/new_call_sheet.h"
#include "features/calls/pull_to_refresh_area.h"
#include "features/calls/quick_call_card.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The list's side padding and the gaps between its parts.
constexpr int kSidePadding = 16;
constexpr int kGap = 12;
// Above the empty state: without the quick call card, and with it.
constexpr int kEmptyGapAlone = 96;
constexpr int kEmptyGapUnderCard = 24;
// The new-call button: box, corners, icon.
constexpr qreal kNewCallBox = 41;
constexpr qreal kNewCallRadius = 13;
constexpr qreal kNewCallIcon = 19;

} // namespace

CallsTabScreen::CallsTabScreen(QWidget* parent)
    : ConsumerWidget(parent),
      m_paging(new CallHistoryPaging(
          [api = container().read(callsApiProvider)](bool missedOnly, std::optional<QString> before) {
              // The lambda holds its own shared_ptr to the API, read once when the screen is
              // built, so a page request does not depend on the screen's container.
              return api->history(missedOnly, std::move(before));
          })) {
    setObjectName(u"CallsTabScreen"_s);
    // Made without a parent in the initializer list; from here on the screen owns it and deletes
    // it.
    m_paging->setParent(this);
    const std::shared_ptr<CachedImageLoader> mediaCache = container().read(mediaCacheManagerProvider);

    // Made without text, like the other widgets here: rebuild() fills in the labels, so a language
    // change needs no new widgets.
    m_newCall = new RvIconButton(AppIcon::addCall, QString(), [this] { showNewCallSheet(this, container()); }, RvIconButtonVariant::primary);
    m_newCall->setObjectName(u"newCall"_s);
    m_newCall->setGeometryOfBox(kNewCallBox, kNewCallRadius, kNewCallIcon);
    m_header = new PageHeader(QString(), QString(), {m_newCall});
    m_fullScreenCard = new FullScreenCallCard(this);

    auto* content = new QWidget;
    content->setObjectName(u"callsList"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kSidePadding, kGap, kSidePadding, 0);
    column->setSpacing(kGap);
    m_quickCall = new QuickCallCard(
        mediaCache, [this](const User& friendUser, CallKind kind) { callFriend(friendUser, kind); },
        [this] { read(navigationProvider).push(u"/home/chats/find"_s); }, [this] { container().invalidate(friendsProvider); });
    // The keys "all" and "missed" are used again to find the segment buttons below, in the
    // callback and in showHistory(), so they must change together.
    m_filter = new SegmentedChoice(u"callsFilter"_s, QString(), {{u"all"_s, QString()}, {u"missed"_s, QString()}}, u"all"_s,
                                   [this](const QVariant& value) {
                                       detach(m_paging->setMissedOnly(value.toString() == "missed"_L1), u"calls: history not loaded"_s);
                                   });
    // The two segments bear the keys of their choices.
    m_filter->findChild<QAbstractButton*>(u"segment-all"_s)->setObjectName(u"callsAll"_s);
    m_filter->findChild<QAbstractButton*>(u"segment-missed"_s)->setObjectName(u"callsMissed"_s);
    m_loading = new ProgressSpinner;
    m_loading->setObjectName(u"callsLoading"_s);
    m_card = new CallsCard(container());
    m_emptyGap = new QWidget;
    m_empty = new EmptyState(AppIcon::call, QString());
    m_empty->setObjectName(u"callsEmpty"_s);
    // Can share its object name with m_empty because showHistory() shows at most one of the two.
    m_emptyMissed = new EmptyState(AppIcon::missedCall, QString());
    m_emptyMissed->setObjectName(u"callsEmpty"_s);
    m_retry = new QPushButton;
    m_retry->setObjectName(u"retry"_s);
    setButtonVariant(m_retry, ButtonVariant::text);
    connect(m_retry, &QPushButton::clicked, this, [this] { detach(m_paging->loadHistory(true), u"calls: history not loaded"_s); });
    m_error = new EmptyState(AppIcon::cloudOff, QString(), QString(), m_retry);
    m_error->setObjectName(u"callsError"_s);
    // The second argument sets this deliberate retry apart from the loadHistory(false) that
    // scrolling triggers.
    m_footer = new LoadMoreErrorRow([this] { detach(m_paging->loadHistory(false, true), u"calls: history not loaded"_s); });
    column->addWidget(m_quickCall);
    column->addWidget(m_filter);
    column->addWidget(m_card);
    column->addWidget(m_emptyGap);
    column->addWidget(m_empty);
    column->addWidget(m_emptyMissed);
    column->addWidget(m_footer);
    // The spinner and the error fill what is left of the height, centred; else the rest
    // of the height stays empty below the list.
    column->addWidget(m_loading, 1, Qt::AlignCenter);
    column->addWidget(m_error, 1, Qt::AlignCenter);
    m_filler = new QWidget;
    column->addWidget(m_filler, 1);

    m_list = new PullToRefreshArea;
    m_list->setWidget(content);
    // Hands the task back instead of detaching it, so the pull area can tell when the refresh has
    // ended.
    m_list->setOnRefresh([this] { return m_paging->loadHistory(true); });
    connect(m_list, &PullToRefreshArea::scrolled, this, [this](int remainingBelow) { onScrolled(remainingBelow); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_header);
    page->addWidget(m_fullScreenCard);
    page->addWidget(m_list, 1);

    // Both signals are connected before the first load at the end of the constructor, so none of
    // its results goes unheard.
    connect(m_paging, &CallHistoryPaging::changed, this, [this] { showHistory(); });
    connect(m_paging, &CallHistoryPaging::refreshFailed, this, [this](const std::exception_ptr& failure) { onRefreshFailed(failure); });
    // A call that ends leaves a new entry: the first page loads again.
    listen(callActiveProvider, [this](const std::optional<bool>& previous, const bool& active) {
        // Only a change from active to inactive counts. A missing previous value reads as
        // inactive, so the first report does not cause a second load.
        if (previous.value_or(false) && !active) {
            detach(m_paging->loadHistory(true), u"calls: history not loaded"_s);
        }
    });
    // Comes before the load so that m_signedIn, m_calls and the labels are set by the time paging
    // first reports a change.
    rebuildNow();
    detach(m_paging->loadHistory(true), u"calls: history not loaded"_s);
}

CallsTabScreen::~CallsTabScreen() {
    // Cut by hand because Qt would drop the connection only in the QObject destructor, after
    // m_calls and the other members that a rebuild uses are gone.
    disconnect(m_liveGroupCalls);
}

bool CallsTabScreen::event(QEvent* event) {
    // Texts are set only during a rebuild or a history update, so a new language has to ask for
    // one.
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void CallsTabScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AppPalette::of(this).surface);
}

void CallsTabScreen::followGroupCalls(std::shared_ptr<GroupCallActions> groupCalls) {
    // rebuild() comes through here each time; the same object keeps the connection it has.
    if (groupCalls == m_calls.groupCalls) {
        return;
    }
    disconnect(m_liveGroupCalls);
    if (groupCalls) {
        // Watching the provider tells of a different object; this signal tells of changes inside
        // the same one, which can alter what the rows offer.
        m_liveGroupCalls = connect(groupCalls.get(), &GroupCallActions::changed, this, [this] { requestRebuild(); });
    }
    m_calls.groupCalls = std::move(groupCalls);
}

void CallsTabScreen::rebuild() {
    m_signedIn = std::holds_alternative<SignedIn>(watch(sessionControllerProvider));
    m_calls.calls = watch(callControllerProvider);
    m_calls.callActive = watch(callActiveProvider);
    followGroupCalls(watch(groupCallActionsProvider));
    // The watches above come first on purpose: they are in place even when there is no
    // localization scope yet, so later provider changes can still bring a rebuild.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_header->setEyebrow(localizedText(this, u"Stay connected"_s, u"Холбоотой байх"_s));
    m_header->setTitle(localizedText(this, u"Calls"_s, u"Дуудлага"_s));
    m_newCall->setToolTip(localizedText(this, u"New call"_s, u"Шинэ дуудлага"_s));
    // The button shows only an icon, so assistive technologies need the tooltip's text as its
    // name.
    m_newCall->setAccessibleName(m_newCall->toolTip());
    m_filter->setLabels({localizedText(this, u"All"_s, u"Бүгд"_s), localizedText(this, u"Missed"_s, u"Аваагүй"_s)});
    m_retry->setText(localizedText(this, u"Try again"_s, u"Дахин оролдох"_s));

    m_quickCall->setVisible(m_signedIn);
    // Friends are watched only while signed in, so a signed-out page does not ask for them.
    if (m_signedIn) {
        const AsyncValue<QList<User>>& friends = watch(friendsProvider);
        // Friends already loaded stay visible during a reload, and an old error is held back until
        // loading ends. The last argument lets calls start only when there is a call controller
        // and no call is active.
        m_quickCall->setState(texts, friends.hasValue() ? std::optional<QList<User>>(friends.value()) : std::nullopt,
                              friends.isLoading() ? nullptr : friends.error(), m_calls.calls && !m_calls.callActive);
    }
    // The rows depend on the language and on m_calls, so they are drawn anew even if the history
    // itself did not change.
    showHistory();
}

void CallsTabScreen::showHistory() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    const CallHistoryPaging::State& state = m_paging->state();
    // Follows paging's state rather than the last tap, so the control and the list shown agree.
    m_filter->setSelected(state.missedOnly ? u"missed"_s : u"all"_s);
    const bool empty = state.entries.isEmpty();
    // Spinner, error and empty state are for a list without entries, and exactly one of them shows
    // then: loading wins over an error, and an error over emptiness. A reload over existing rows
    // leaves them in place.
    const bool showLoading = empty && state.loading;
    m_loading->setVisible(showLoading);
    m_card->setVisible(!empty);
    const bool showEmpty = empty && !state.loading && !state.error;
    m_empty->setVisible(showEmpty && !state.missedOnly);
    m_emptyMissed->setVisible(showEmpty && state.missedOnly);
    m_emptyGap->setVisible(showEmpty);
    // The column's spacing already adds kGap on either side of this widget, so both are taken off:
    // 24 - 24 = 0 under the quick call card, 96 - 24 = 72 without it.
    m_emptyGap->setFixedHeight((m_signedIn ? kEmptyGapUnderCard : kEmptyGapAlone) - 2 * kGap);
    m_empty->setTitle(localizedText(this, u"No calls yet"_s, u"Дуудлага алга байна"_s));
    m_emptyMissed->setTitle(localizedText(this, u"No missed calls"_s, u"Аваагүй дуудлага алга"_s));
    const bool showError = empty && !state.loading && state.error;
    m_error->setVisible(showError);
    // Exactly one of spinner, error and filler is visible, so a single widget takes the leftover
    // height and the list stays at the top.
    m_filler->setVisible(!showLoading && !showError);
    if (showError) {
        m_error->setTitle(loadFailureText(texts, state.error));
    }
    m_footer->setVisible(!empty);
    // Loading is reported to the footer only below existing rows; the load of an empty list
    // belongs to the large spinner.
    m_footer->setState(LoadMoreState{state.loading && !empty, state.loadMoreFailed});
    if (!empty) {
        // Without a repository the offers are worked out from an empty room list.
        const std::shared_ptr<ChatRepository> repository = read(chatRepositoryProvider);
        const QList<ChatRoom> rooms = repository ? repository->rooms() : QList<ChatRoom>();
        // The lambda refers to the local rooms by reference, so setEntries() must finish with it
        // before returning and not keep it for later.
        m_card->setEntries(
            texts, state.entries,
            [this, &texts, &rooms](const CallLogEntry& entry) { return callBackOffer(texts, entry, m_calls, rooms); },
            read(clockProvider)->now());
    }
}

void CallsTabScreen::onScrolled(int remainingBelow) {
    // An empty list has no next page to ask for, and its short content would count as near the end
    // at once.
    if (!m_paging->state().entries.isEmpty() && remainingBelow < kNextPageReach) {
        detach(m_paging->loadHistory(false), u"calls: history not loaded"_s);
    }
}

void CallsTabScreen::onRefreshFailed(const std::exception_ptr& failure) {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    // With rows on screen showHistory() displays no error, so this message is what tells the user
    // that the refresh failed.
    showSnackText(this, loadFailureText(appLocalizationsOf(this), failure));
}

void CallsTabScreen::callFriend(const User& friendUser, CallKind kind) {
    // The tap handler returns at once and the call setup goes on in the background.
    detach(callContact(this, container(), friendUser, kind), u"call: contact not called"_s);
}

} // namespace ravolin
