#pragma once

// moc cannot read the concepts of the standard library the container pulls in.
#ifndef Q_MOC_RUN
#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#endif
#include "core/ui/app_icon.h"
#include "features/people/user.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

namespace ravolin {

class CachedImageLoader;
class EmptyState;
class ErrorRetryView;
class LazyRowList;
class PersonTile;
class ProgressSpinner;

// The location of a user's profile inside the branch whose root is tabRoot
// ("/home/me", "/home/feed" or "/home/chats").
QString profileLocation(const QString& tabRoot, qint64 userId);

// One person of a list ("person-" + id): the avatar, the name (empty when absent), the
// optional controls under it and the optional trailing control; a tap calls onOpen.
PersonTile* peopleListRow(std::shared_ptr<CachedImageLoader> mediaCache, const User& user, QWidget* actions, QWidget* trailing,
                          std::function<void()> onOpen);

// The body of a list of people: a spinner while the list first loads, the failure with
// "Try again" ("retry"), the empty state of an empty list, else the rows, of which only
// those in sight exist. A reload keeps the rows shown.
class PeopleListBody final : public QWidget {
    Q_OBJECT
public:
    using RowBuilder = std::function<QWidget*(const User& user)>;

    PeopleListBody(int rowHeight, std::function<void()> onRetry, EmptyState* empty, RowBuilder buildRow, QWidget* parent = nullptr);

    void showList(const AsyncValue<QList<User>>& list);
    const QList<User>& users() const { return m_users; }
    LazyRowList* rows() const { return m_rows; }
    EmptyState* emptyState() const { return m_empty; }
    ErrorRetryView* errorView() const { return m_error; }

private:
    RowBuilder m_buildRow;
    QList<User> m_users;
    ProgressSpinner* m_spinner;
    ErrorRetryView* m_error;
    EmptyState* m_empty;
    LazyRowList* m_rows;
};

// Lists loaded elsewhere load again, after this turn, when a people screen opens: the
// friends and both request lists, when the friends or the received requests exist.
// Nothing is made that does not exist. context ends the wait.
void refreshPeopleListsIfLoaded(ProviderContainer& container, QObject* context);

} // namespace ravolin
