#pragma once

#include "core/async/cancel_token.h"
#include "core/async/lifetime.h"
#include "core/state/provider_container.h"
#include "features/people/user.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace ravolin {

// The one way to send, accept, cancel or decline a friend request and to unfriend. Each
// action answers the friendship that holds once the server took it and reloads what
// depends on friendships; the server's refusals become the codes the screens tell:
// BLOCKED is FRIEND_BLOCKED (403), USER_NOT_FOUND is USER_GONE (404). It shows nothing
// itself, and lets any number of actions run side by side.
class FriendActionsNotifier {
public:
    explicit FriendActionsNotifier(ProviderContainer& container) : m_container(container) {}

    // Each fails with the request's ApiError (mapped as above).
    QCoro::Task<Friendship> sendRequest(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<Friendship> accept(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt);
    // Cancels the request I sent to userId, or declines the one userId sent me.
    QCoro::Task<Friendship> cancelRequest(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<Friendship> unfriend(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt);

    // After a change of the friendship with userId: the friends list, both request lists,
    // the user's record and the user's posts load again where a screen shows them, and are
    // dropped where none does; the home feed reloads when it is shown.
    void refreshAfterChange(qint64 userId);
    // Reloads what a screen holds of userId (the record, and the first page of the posts
    // while the list of them shows the rest); creates nothing.
    void refreshUser(qint64 userId);

private:
    QCoro::Task<Friendship> run(qint64 userId, Friendship result, QCoro::Task<> action);

    ProviderContainer& m_container;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

// The app's friend actions, made once per container.
inline const Provider<std::shared_ptr<FriendActionsNotifier>> friendActionsProvider{
    [](Ref& ref) { return std::make_shared<FriendActionsNotifier>(ref.container()); }, "friendActionsProvider"};

} // namespace ravolin
