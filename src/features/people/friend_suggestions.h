#pragma once

#include "core/state/async_notifier.h"
#include "features/people/people_api.h"

#include <QCoroTask>
#include <QList>
#include <memory>

namespace ravolin {

// The people the server suggests as friends. It loads once and never reloads by itself:
// a sent request or a dismissal takes the person out of the list held, and only a new
// load brings the server's list again.
class FriendSuggestionsNotifier final : public AsyncNotifier<QList<FriendSuggestion>> {
public:
    QCoro::Task<QList<FriendSuggestion>> build(Ref& ref) override;

    // Tells the server, then drops the person; a failed request changes nothing.
    QCoro::Task<> dismiss(qint64 userId);
    // Drops the person from the list held now, asking nothing; without a list, nothing.
    void dropUser(qint64 userId);

private:
    std::shared_ptr<UsersApi> m_api;
};

inline const AutoDisposeAsyncNotifierProvider<FriendSuggestionsNotifier> friendSuggestionsProvider{"friendSuggestionsProvider"};

} // namespace ravolin
