/*
 * Sends friendship changes to the server and makes the app's cached data follow. The four public
 * actions differ only in the request and in the friendship they promise; run awaits the request,
 * translates refusals and calls refreshAfterChange. That promised value is fixed by the action and
 * not read from the response.
 */
#include "features/people/friend_actions.h"

#include "core/async/detach.h"
#include "core/net/api_error.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "features/people/people_api.h"

namespace ravolin {

using namespace Qt::StringLiterals;

QCoro::Task<Friendship> FriendActionsNotifier::sendRequest(qint64 userId, std::optional<CancelToken> cancelToken) {
    return run(userId, Friendship::outgoing, m_container.read(usersApiProvider)->sendFriendRequest(userId, std::move(cancelToken)));
}

QCoro::Task<Friendship> FriendActionsNotifier::accept(qint64 userId, std::optional<CancelToken> cancelToken) {
    return run(userId, Friendship::friends, m_container.read(usersApiProvider)->acceptFriendRequest(userId, std::move(cancelToken)));
}

QCoro::Task<Friendship> FriendActionsNotifier::cancelRequest(qint64 userId, std::optional<CancelToken> cancelToken) {
    // One delete request serves both cancelling and declining, and either way no friendship is
    // left.
    return run(userId, Friendship::none, m_container.read(usersApiProvider)->deleteFriendRequest(userId, std::move(cancelToken)));
}

QCoro::Task<Friendship> FriendActionsNotifier::unfriend(qint64 userId, std::optional<CancelToken> cancelToken) {
    return run(userId, Friendship::none, m_container.read(usersApiProvider)->unfriend(userId, std::move(cancelToken)));
}

QCoro::Task<Friendship> FriendActionsNotifier::run(qint64 userId, Friendship result, QCoro::Task<> action) {
    try {
        co_await m_lifetime.guard(std::move(action));
    } catch (const ApiError& error) {
        // The raw code is compared throughout, so the refresh comes before any translation.
        // REQUEST_NOT_FOUND refreshes and is rethrown unchanged, USER_NOT_FOUND refreshes and
        // becomes USER_GONE, BLOCKED is translated without a refresh, and a failure without a code
        // is simply rethrown.
        const QString code = error.code().value_or(QString());
        // The request or the person is gone: what the screens show of them is stale.
        if (code == u"REQUEST_NOT_FOUND"_s || code == u"USER_NOT_FOUND"_s) {
            refreshAfterChange(userId);
        }
        if (code == u"BLOCKED"_s) {
            throw ApiError(ApiErrorKind::http, 403, u"FRIEND_BLOCKED"_s);
        }
        if (code == u"USER_NOT_FOUND"_s) {
            throw ApiError(ApiErrorKind::http, 404, u"USER_GONE"_s);
        }
        throw;
    }
    refreshAfterChange(userId);
    co_return result;
}

void FriendActionsNotifier::refreshAfterChange(qint64 userId) {
    m_container.invalidate(friendsProvider);
    m_container.invalidate(friendRequestsProvider);
    m_container.invalidate(userProvider(userId));
    // Which of the user's posts I may see follows the friendship: the list starts over.
    m_container.invalidate(postsPageProvider(userId));
    m_container.read(postSyncProvider)->refreshFeedIfShown();
}

void FriendActionsNotifier::refreshUser(qint64 userId) {
    m_container.invalidate(userProvider(userId));
    // Reading the notifier would create the list, hence the check. Unlike the invalidation in
    // refreshAfterChange, this refresh keeps the list in place, and the caller does not wait for
    // it.
    if (m_container.exists(postsPageProvider(userId))) {
        detach(m_container.read(postsPageProvider(userId).notifier()).refresh(), u"people: user's posts not reloaded"_s);
    }
}

} // namespace ravolin
