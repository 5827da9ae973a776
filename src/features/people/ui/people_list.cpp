/*
 * Makes the rows and the body of a list of people, and asks for loaded lists to be fetched again.
 * PeopleListBody stacks four views in one column, and showList makes exactly one of them visible
 * from the state of an async list. Rows are built later, by index, from the users that showList
 * stored last.
 */
#include "features/people/ui/people_list.h"

#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/empty_state.h"
#include "core/ui/lazy_row_list.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/progress_spinner.h"
#include "features/people/people_api.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The diameter of a row's avatar.
constexpr int kAvatar = 44;

} // namespace

QString profileLocation(const QString& tabRoot, qint64 userId) {
    return tabRoot + u"/user?id="_s + QString::number(userId);
}

PersonTile* peopleListRow(std::shared_ptr<CachedImageLoader> mediaCache, const User& user, QWidget* actions, QWidget* trailing,
                          std::function<void()> onOpen) {
    const QString name = user.displayName.value_or(QString());
    auto* avatar = new ProfileAvatar(std::move(mediaCache), user.id, name, kAvatar);
    avatar->setPhotoLink(user.avatar ? user.avatar->id : QString(), user.avatar ? QUrl(user.avatar->url) : QUrl());
    PersonTileParts parts;
    parts.leading = avatar;
    parts.title = name;
    parts.subtitle = actions;
    parts.trailing = trailing;
    auto* row = new PersonTile(parts);
    row->setObjectName(u"person-"_s + QString::number(user.id));
    row->setOnTap(std::move(onOpen));
    return row;
}

PeopleListBody::PeopleListBody(int rowHeight, std::function<void()> onRetry, EmptyState* empty, RowBuilder buildRow, QWidget* parent)
    : QWidget(parent),
      m_buildRow(std::move(buildRow)),
      m_spinner(new ProgressSpinner(this)),
      m_error(new ErrorRetryView(QString(), std::move(onRetry), AppIcon::cloudOff, this)),
      m_empty(empty),
      m_rows(new LazyRowList(rowHeight, this)) {
    m_spinner->setObjectName(u"peopleLoading"_s);
    m_error->setObjectName(u"peopleError"_s);
    m_error->retryButton()->setObjectName(u"retry"_s);
    // The empty state comes from the caller; from here on this widget is its parent and deletes
    // it.
    m_empty->setParent(this);
    m_rows->setObjectName(u"peopleRows"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_spinner, 1, Qt::AlignCenter);
    column->addWidget(m_error, 1);
    column->addWidget(m_empty, 1);
    column->addWidget(m_rows, 1);
}

// An error counts as a failure only once loading is over, so a retry after an error shows the
// spinner again. A reload that still has its value and no error counts as listed, and its rows
// stay.
void PeopleListBody::showList(const AsyncValue<QList<User>>& list) {
    const bool failed = list.hasError() && !list.isLoading();
    const bool listed = !failed && list.hasValue() && !list.hasError();
    const QList<User> users = listed ? list.value() : QList<User>();
    m_spinner->setVisible(!failed && !listed);
    m_error->setVisible(failed);
    m_empty->setVisible(listed && users.isEmpty());
    m_rows->setVisible(!users.isEmpty());
    // Without localizations in reach the title keeps its earlier text.
    if (failed && LocalizationsScope::find(this)) {
        const AppLocalizations& texts = appLocalizationsOf(this);
        m_error->setTitle(errorMessage(texts, list.error()).value_or(genericErrorText(texts)));
    }
    // Equal users with a matching row count keep the rows already built.
    if (users == m_users && m_rows->rowCount() == users.size()) {
        return;
    }
    // Stored before setRows, because the row builder reads m_users by index when it is called.
    m_users = users;
    m_rows->setRows(static_cast<int>(m_users.size()), [this](int index) { return m_buildRow(m_users[index]); });
}

void refreshPeopleListsIfLoaded(ProviderContainer& container, QObject* context) {
    if (!container.exists(friendsProvider) && !container.exists(friendRequestsProvider(true))) {
        return;
    }
    // The container is held by reference, so it must still exist when the timer fires; destroying
    // context first cancels the call.
    QTimer::singleShot(0, context, [&container] {
        container.invalidate(friendsProvider);
        container.invalidate(friendRequestsProvider);
    });
}

} // namespace ravolin
