/*
 * Holds the suggested people and removes them one at a time, editing a copy of the loaded list.
 */
#include "features/people/friend_suggestions.h"

namespace ravolin {

QCoro::Task<QList<FriendSuggestion>> FriendSuggestionsNotifier::build(Ref& ref) {
    m_api = ref.read(usersApiProvider);
    co_return co_await ref.lifetime().guard(m_api->suggestions());
}

QCoro::Task<> FriendSuggestionsNotifier::dismiss(qint64 userId) {
    // A failure throws here, before dropUser, so the person stays in the list.
    co_await lifetime().guard(m_api->dismissSuggestion(userId));
    dropUser(userId);
}

void FriendSuggestionsNotifier::dropUser(qint64 userId) {
    const AsyncValue<QList<FriendSuggestion>>& current = state();
    // While nothing is loaded there is no list to edit, and setting one would pass for a loaded
    // result.
    if (!current.hasValue()) {
        return;
    }
    QList<FriendSuggestion> kept = current.value();
    kept.removeIf([userId](const FriendSuggestion& suggestion) { return suggestion.id == userId; });
    setState(AsyncValue<QList<FriendSuggestion>>::data(std::move(kept)));
}

} // namespace ravolin
