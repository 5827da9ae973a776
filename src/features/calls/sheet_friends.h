#pragma once

#include "core/state/async_value.h"
#include "features/people/user.h"

#include <QList>
#include <QString>
#include <exception>

class QVBoxLayout;
class QWidget;

namespace ravolin {

class ErrorRetryView;
class ProviderContainer;

// The signed-in user's friends as a sheet lists them: loading only until a first list or
// failure, failed only with no list to show, else the list.
struct SheetFriends {
    bool loading = false;
    std::exception_ptr failure;
    QList<User> list;

    static SheetFriends of(const AsyncValue<QList<User>>& friends);
};

// Shows the friends' failure in a sheet, keyed key: a view with its text and "Try again",
// which loads the friends again, put before anchor in column; the view previous goes.
// Answers the new view, or null (and nothing shown) without a failure.
ErrorRetryView* showFriendsFailure(ErrorRetryView* previous, const SheetFriends& friends, ProviderContainer& container,
                                   QVBoxLayout* column, QWidget* anchor, const QString& key);

} // namespace ravolin
