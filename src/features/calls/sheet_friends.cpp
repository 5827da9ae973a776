/*
 * Reduces the asynchronous friends list to what a sheet can show, and swaps the sheet's failure
 * view accordingly. The failure view's retry invalidates the provider.
 */
#include "features/calls/sheet_friends.h"

#include "core/l10n/localizations_scope.h"
#include "core/state/provider_container.h"
#include "core/ui/empty_state.h"
#include "features/calls/call_texts.h"
#include "features/people/people_api.h"

#include <QVBoxLayout>

namespace ravolin {

SheetFriends SheetFriends::of(const AsyncValue<QList<User>>& friends) {
    SheetFriends shown;
    shown.loading = friends.isLoading() && !friends.hasValue() && !friends.hasError();
    // A failed reload with an earlier list takes the second branch: the list shows and failure
    // stays unset.
    if (!shown.loading && friends.hasError() && !friends.hasValue()) {
        shown.failure = friends.error();
    } else if (friends.hasValue()) {
        shown.list = friends.value();
    }
    return shown;
}

ErrorRetryView* showFriendsFailure(ErrorRetryView* previous, const SheetFriends& friends, ProviderContainer& container,
                                   QVBoxLayout* column, QWidget* anchor, const QString& key) {
    // The old view is destroyed even if a new one follows, so callers must replace their pointer
    // with the result.
    delete previous;
    if (!friends.failure) {
        return nullptr;
    }
    QWidget* owner = column->parentWidget();
    const QString text = loadFailureText(appLocalizationsOf(owner), friends.failure);
    // The closure keeps a reference, so the container must outlive the view.
    auto* view = new ErrorRetryView(text, [&container] { container.invalidate(friendsProvider); }, AppIcon::errorOutline, owner);
    view->setObjectName(key);
    column->insertWidget(column->indexOf(anchor), view);
    return view;
}

} // namespace ravolin
