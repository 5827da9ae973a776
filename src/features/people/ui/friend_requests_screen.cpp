/*
 * Shows received and sent friend requests as two lists on stacked pages, with a tab chip for each.
 * rebuild() feeds both lists from their providers, and the lists call receivedRow() and sentRow()
 * to make their rows. The buttons in those rows all go through runRequestAction(), which keeps the
 * user's id in m_busy while the action runs. Rows read m_busy when they are made, and showBusy()
 * brings the rows already in sight up to date, finding the user's id in each button's object name.
 */
#include "features/people/ui/friend_requests_screen.h"

#include "core/async/detach.h"
#include "core/async/outcome_of.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/empty_state.h"
#include "core/ui/lazy_row_list.h"
#include "core/ui/navigation.h"
#include "core/ui/person_tile.h"
#include "core/ui/snack_bar_host.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"
#include "features/people/ui/people_buttons.h"
#include "features/people/ui/people_list.h"
#include "features/people/ui/people_page_bar.h"
#include "features/people/ui/profile_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The height of a received request's row, with its buttons under the name.
constexpr int kReceivedRowHeight = 96;
// The height of a sent request's row.
constexpr int kSentRowHeight = 64;

} // namespace

FriendRequestsScreen::FriendRequestsScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"FriendRequestsScreen"_s);
    m_bar = new PeoplePageBar(u"requests"_s, [this] { read(navigationProvider).go(u"/home/me"_s); }, this);
    m_incomingTab = new ProfileTabChip(this);
    m_incomingTab->setObjectName(u"incomingTab"_s);
    m_incomingTab->setOnTap([this] { showTab(true); });
    m_outgoingTab = new ProfileTabChip(this);
    m_outgoingTab->setObjectName(u"outgoingTab"_s);
    m_outgoingTab->setOnTap([this] { showTab(false); });
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(16, 0, 16, 0);
    tabs->setSpacing(0);
    tabs->addWidget(m_incomingTab, 1);
    tabs->addWidget(m_outgoingTab, 1);

    auto* noReceived = new EmptyState(AppIcon::personAdd, QString());
    noReceived->setObjectName(u"noRequests"_s);
    // The callback invalidates only the provider of received requests; the sent list has its own
    // below.
    m_received = new PeopleListBody(
        kReceivedRowHeight, [this] { container().invalidate(friendRequestsProvider(true)); }, noReceived,
        [this](const User& user) { return receivedRow(user); });
    m_received->setObjectName(u"receivedList"_s);
    auto* noSent = new EmptyState(AppIcon::personAdd, QString());
    noSent->setObjectName(u"noRequests"_s);
    m_sent = new PeopleListBody(
        kSentRowHeight, [this] { container().invalidate(friendRequestsProvider(false)); }, noSent,
        [this](const User& user) { return sentRow(user); });
    m_sent->setObjectName(u"sentList"_s);
    m_pages = new QStackedWidget(this);
    // Both bodies are made without a parent, and the stack takes ownership of them here.
    m_pages->addWidget(m_received);
    m_pages->addWidget(m_sent);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_bar);
    page->addLayout(tabs);
    page->addWidget(m_pages, 1);
    // Needs the chips and both pages in place, so it comes after they are built.
    showTab(true);
    refreshPeopleListsIfLoaded(container(), this);
    rebuildNow();
}

bool FriendRequestsScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

// The chips and the page are switched together, so the selected chip matches the list shown.
void FriendRequestsScreen::showTab(bool incoming) {
    m_incomingTab->setSelected(incoming);
    m_outgoingTab->setSelected(!incoming);
    m_pages->setCurrentWidget(incoming ? m_received : m_sent);
}

void FriendRequestsScreen::rebuild() {
    m_received->showList(watch(friendRequestsProvider(true)));
    m_sent->showList(watch(friendRequestsProvider(false)));
    // Rows that were already in sight may carry an older enabled state, so it is applied again
    // after the lists are set.
    showBusy();
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_bar->setTitle(localizedText(this, u"Friend requests"_s, u"Найзын хүсэлтүүд"_s));
    m_incomingTab->setLabel(localizedText(this, u"Received"_s, u"Ирсэн"_s));
    m_outgoingTab->setLabel(localizedText(this, u"Sent"_s, u"Илгээсэн"_s));
    // Selects the tab of the page already shown, so a rebuild doesn't throw the user back to the
    // received requests.
    showTab(m_pages->currentWidget() == m_received);
    m_received->emptyState()->setTitle(localizedText(this, u"No friend requests"_s, u"Найзын хүсэлт алга"_s));
    m_sent->emptyState()->setTitle(localizedText(this, u"You haven't sent any requests"_s, u"Та хүсэлт илгээгээгүй байна"_s));
}

void FriendRequestsScreen::openProfile(const User& user) {
    read(navigationProvider).pushWith(profileLocation(u"/home/me"_s, user.id), user);
}

QWidget* FriendRequestsScreen::receivedRow(const User& user) {
    const QString id = QString::number(user.id);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    // The part of the object name after the dash must stay the plain user id, because showBusy()
    // parses it back.
    QPushButton* accept = peopleButton(ButtonVariant::filled, u"accept-"_s + id, std::nullopt, buttons);
    QPushButton* decline = peopleButton(ButtonVariant::outlined, u"decline-"_s + id, std::nullopt, buttons);
    accept->setText(localizedText(this, u"Accept"_s, u"Зөвшөөрөх"_s));
    decline->setText(localizedText(this, u"Decline"_s, u"Татгалзах"_s));
    const qint64 userId = user.id;
    // The screen's own rows: the callbacks go with them.
    connect(accept, &QPushButton::clicked, this, [this, userId] {
        detach(runRequestAction(userId, &FriendActionsNotifier::accept), u"friend request not accepted"_s);
    });
    // Declining a received request and cancelling a sent one are the same notifier call,
    // cancelRequest, with the other person's id.
    connect(decline, &QPushButton::clicked, this, [this, userId] {
        detach(runRequestAction(userId, &FriendActionsNotifier::cancelRequest), u"friend request not declined"_s);
    });
    row->addWidget(accept);
    row->addWidget(decline);
    row->addStretch(1);
    // A row can be made while its action is still running, for instance after scrolling, so it
    // starts from m_busy.
    accept->setEnabled(!m_busy.contains(user.id));
    decline->setEnabled(!m_busy.contains(user.id));
    // The user is captured by value, since the reference passed in need not outlive this call.
    return peopleListRow(read(mediaCacheManagerProvider), user, buttons, nullptr, [this, user] { openProfile(user); });
}

QWidget* FriendRequestsScreen::sentRow(const User& user) {
    QPushButton* cancel = peopleButton(ButtonVariant::outlined, u"cancel-"_s + QString::number(user.id));
    cancel->setText(localizedText(this, u"Cancel request"_s, u"Хүсэлт цуцлах"_s));
    cancel->setEnabled(!m_busy.contains(user.id));
    const qint64 userId = user.id;
    connect(cancel, &QPushButton::clicked, this, [this, userId] {
        detach(runRequestAction(userId, &FriendActionsNotifier::cancelRequest), u"friend request not cancelled"_s);
    });
    return peopleListRow(read(mediaCacheManagerProvider), user, nullptr, cancel, [this, user] { openProfile(user); });
}

// Covers both lists but only the rows in sight; a row made later takes its state from m_busy in
// receivedRow() or sentRow().
void FriendRequestsScreen::showBusy() {
    for (const LazyRowList* rows : {m_received->rows(), m_sent->rows()}) {
        for (QWidget* row : rows->rowsInSight()) {
            for (QPushButton* button : row->findChildren<QPushButton*>()) {
                // Everything after the first dash is the id: "accept-42" gives "42" and then 42. A
                // name without a dash gives an empty string and so 0, which leaves that button
                // enabled unless 0 is in m_busy.
                const qint64 userId = button->objectName().section(u'-', 1).toLongLong();
                button->setEnabled(!m_busy.contains(userId));
            }
        }
    }
}

// Runs one action per user at a time: a second call for the same id returns at once, while calls
// for other ids go ahead. The action is a member pointer, so accept and cancelRequest share the
// busy and error handling.
QCoro::Task<> FriendRequestsScreen::runRequestAction(qint64 userId, FriendAction action) {
    if (m_busy.contains(userId)) {
        co_return;
    }
    // Marked before the first wait; otherwise a second tap could start the action again while this
    // one is suspended.
    m_busy.insert(userId);
    showBusy();
    // The shared pointer is captured by the inner coroutine and keeps the notifier alive while the
    // action runs.
    const std::shared_ptr<FriendActionsNotifier> actions = read(friendActionsProvider);
    // A failure arrives as a value in the outcome, so the lines that free the row run after a
    // failed action too.
    const Outcome outcome = co_await lifetime().guard(outcomeOf([actions, action, userId]() -> QCoro::Task<> {
        co_await ((*actions).*action)(userId, std::nullopt);
    }));
    if (outcome.failure) {
        // Some failures have no text to show; those pass without a snack bar.
        if (const std::optional<QString> text = errorMessage(appLocalizationsOf(this), outcome.failure)) {
            showSnackText(this, *text);
        }
    }
    // Needed after success and failure alike, or the row's buttons would stay off and later calls
    // for this id would return early.
    m_busy.remove(userId);
    showBusy();
}

} // namespace ravolin
