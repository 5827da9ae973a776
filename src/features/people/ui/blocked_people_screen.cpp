/*
 * Shows the blocked people as rows and runs setUserBlocked when a row's button is tapped. The
 * constructor stacks a spinner, an error view, an empty view and a scrolling list in one column,
 * and rebuild() shows the one that fits the state of blockedUsersProvider. A tap goes to
 * unblockRow(), which marks the id in m_busy and asks for a rebuild; that rebuild switches the
 * button. Row widgets are made anew only when the list differs from m_shown.
 */
#include "features/people/ui/blocked_people_screen.h"

#include "core/async/detach.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/ui/empty_state.h"
#include "core/ui/navigation.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/progress_spinner.h"
#include "features/media/media_cache_manager.h"
#include "features/people/blocks_controller.h"
#include "features/people/ui/people_page_bar.h"

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Diameter of a row's avatar.
constexpr int kAvatar = 44;

} // namespace

BlockedPeopleScreen::BlockedPeopleScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"BlockedPeopleScreen"_s);
    m_bar = new PeoplePageBar(u"blocked"_s, [this] { read(navigationProvider).go(u"/home/me"_s); }, this);

    m_spinner = new ProgressSpinner(this);
    m_spinner->setObjectName(u"blockedLoading"_s);
    // Retry just invalidates the provider; the watch in rebuild() brings the new state to the
    // screen.
    m_error = new ErrorRetryView(QString(), [this] { container().invalidate(blockedUsersProvider); }, AppIcon::cloudOff, this);
    m_error->setObjectName(u"blockedError"_s);
    m_error->retryButton()->setObjectName(u"retry"_s);
    m_empty = new EmptyState(AppIcon::block, QString(), QString(), nullptr, this);
    m_empty->setObjectName(u"noBlocked"_s);

    auto* list = new QWidget;
    list->setObjectName(u"blockedList"_s);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 4, 0, 16);
    listColumn->setSpacing(0);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    listColumn->addLayout(m_rows);
    listColumn->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"blockedScroll"_s);
    // The list has no parent until here, where the scroll area takes ownership of it.
    m_scroll->setWidget(list);
    // Lets the list fill the width and grow as rows are added later; otherwise it would keep the
    // size it has now.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_bar);
    page->addWidget(m_spinner, 1, Qt::AlignCenter);
    page->addWidget(m_error, 1);
    page->addWidget(m_empty, 1);
    page->addWidget(m_scroll, 1);
    // Comes last because rebuild() uses the widgets made above.
    rebuildNow();
}

bool BlockedPeopleScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void BlockedPeopleScreen::rebuild() {
    const AsyncValue<QList<User>>& blocked = watch(blockedUsersProvider);
    // A reload keeps the rows on screen; a retry after a failure shows the spinner.
    const bool failed = blocked.hasError() && !blocked.isLoading();
    // A reload with an old value and no error gives failed false and listed true. A retry that
    // still carries the old error gives false for both, which leaves the spinner.
    const bool listed = !failed && blocked.hasValue() && !blocked.hasError();
    const QList<User> users = listed ? blocked.value() : QList<User>();
    m_spinner->setVisible(!failed && !listed);
    m_error->setVisible(failed);
    m_empty->setVisible(listed && users.isEmpty());
    // users is empty unless listed is true, so this also hides the list while loading or failed.
    m_scroll->setVisible(!users.isEmpty());
    showRows(users);
    // Visibility and rows need no texts and are already set; the texts wait for a rebuild that
    // finds a scope.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_bar->setTitle(localizedText(this, u"Blocked people"_s, u"Блоклосон хүмүүс"_s));
    if (failed) {
        m_error->setTitle(errorMessage(texts, blocked.error()).value_or(genericErrorText(texts)));
    }
    m_empty->setTitle(localizedText(this, u"You haven't blocked anyone"_s, u"Блоклосон хүн алга"_s));
    // Runs even when showRows() kept the old rows, because a busy mark or a new language changes
    // the buttons without changing the list.
    for (auto button = m_unblockButtons.cbegin(); button != m_unblockButtons.cend(); ++button) {
        button.value()->setText(localizedText(this, u"Unblock"_s, u"Блокоос гаргах"_s));
        button.value()->setEnabled(!m_busy.contains(button.key()));
    }
}

void BlockedPeopleScreen::showRows(const QList<User>& users) {
    if (users == m_shown) {
        return;
    }
    m_shown = users;
    // Deleting a widget also takes it out of its layout. Both containers hold pointers into the
    // old rows, so they are emptied before new ones go in.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    m_unblockButtons.clear();
    const std::shared_ptr<MediaCacheManager> mediaCache = users.isEmpty() ? nullptr : read(mediaCacheManagerProvider);
    for (const User& user : users) {
        const QString id = QString::number(user.id);
        const QString name = user.displayName.value_or(QString());
        auto* avatar = new ProfileAvatar(mediaCache, user.id, name, kAvatar);
        avatar->setPhotoLink(user.avatar ? user.avatar->id : QString(), user.avatar ? QUrl(user.avatar->url) : QUrl());
        auto* unblock = new QPushButton;
        unblock->setObjectName(u"unblock-"_s + id);
        setButtonVariant(unblock, ButtonVariant::text);
        // The callback runs long after the loop, so it keeps a copy of the id and not a reference
        // to user.
        const qint64 userId = user.id;
        // The screen's own row: the callback goes with it.
        connect(unblock, &QPushButton::clicked, this, [this, userId] { detach(unblockRow(userId), u"blocked person not unblocked"_s); });
        PersonTileParts parts;
        parts.leading = avatar;
        parts.title = name;
        parts.trailing = unblock;
        auto* row = new PersonTile(parts);
        row->setObjectName(u"blocked-"_s + id);
        m_rows->addWidget(row);
        m_rowWidgets << row;
        m_unblockButtons.insert(user.id, unblock);
    }
}

QCoro::Task<> BlockedPeopleScreen::unblockRow(qint64 userId) {
    // The button goes off only with a rebuild, so this check also stops a second call that comes
    // before it.
    if (m_busy.contains(userId)) {
        co_return;
    }
    m_busy.insert(userId);
    requestRebuild();
    co_await lifetime().guard(setUserBlocked(this, container(), userId, false, std::nullopt));
    m_busy.remove(userId);
    requestRebuild();
}

} // namespace ravolin
