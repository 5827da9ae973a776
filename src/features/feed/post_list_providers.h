#pragma once

#include "core/async/clock.h"
#include "core/async/time_providers.h"
#include "core/state/async_notifier.h"
#include "core/state/family.h"
#include "features/feed/paged_posts_notifier.h"
#include "features/feed/post.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace ravolin {

// The home feed (no user id) or one user's posts.
class PostsPageNotifier : public PagedPostsNotifier<qint64> {
public:
    explicit PostsPageNotifier(std::optional<qint64> userId) : m_userId(userId) {}

    // Loads the first page again and puts it in place of the whole list, which stays
    // shown meanwhile. Fails with the request's failure, leaving the list as it was.
    QCoro::Task<> refresh() { return reloadFirstPage(); }

    const std::optional<qint64>& userId() const { return m_userId; }

protected:
    QCoro::Task<PostsPageResponse> fetchPage(std::shared_ptr<PostsApi> api, std::optional<qint64> cursor) const override;
    QString nextPageFailureLine() const override;

private:
    std::optional<qint64> m_userId;
};

// The posts the user saved; it has no refresh of its own: the container rebuilds it.
class SavedPostsNotifier : public PagedPostsNotifier<QString> {
public:
    void removePost(qint64 postId);

protected:
    QCoro::Task<SavedPostsPageResponse> fetchPage(std::shared_ptr<PostsApi> api, std::optional<QString> cursor) const override;
    QString nextPageFailureLine() const override;
};

// One post by its id. A post the server no longer has shows as postNotFoundError.
class PostNotifier : public AsyncNotifier<Post> {
public:
    explicit PostNotifier(qint64 postId) : m_postId(postId) {}

    QCoro::Task<Post> build(Ref& ref) override;
    // Fetches the post again. POST_NOT_FOUND turns the state into postNotFoundError; any
    // other failure leaves the state as it was. Never fails.
    QCoro::Task<> reload();
    // Shows post, when it is this notifier's post.
    void setPost(const Post& post);
    // Shows the post as gone (postNotFoundError), keeping the last copy beside it.
    void markGone();

private:
    qint64 m_postId;
};

// Every comment of one post, in the server's order.
using CommentList = KeyedList<PostComment>;

class PostCommentsNotifier : public AsyncNotifier<CommentList> {
public:
    explicit PostCommentsNotifier(qint64 postId) : m_postId(postId) {}

    QCoro::Task<CommentList> build(Ref& ref) override;
    // Fetches the comments again; any failure leaves the state as it was. Never fails.
    QCoro::Task<> reload();
    // Creates the comment at the server, answering replyTo when given, and appends it to
    // the comments shown at its answer (a reload meanwhile is kept): that list, or none
    // when none has loaded. Fails with the request's failure.
    QCoro::Task<std::optional<CommentList>> addComment(QString text, std::optional<PostAuthor> replyTo);
    // Deletes the comment at the server (one it no longer has counts as deleted) and takes
    // it out of the comments shown: that list, or none. Fails with any other failure.
    QCoro::Task<std::optional<CommentList>> removeComment(PostComment comment);

private:
    qint64 m_postId;
};

// Each list lives while a screen watches it, and starts over from its first page when
// watched again.
inline const AutoDisposeFamily<AsyncNotifierProvider<PostsPageNotifier>, std::optional<qint64>> postsPageProvider{
    "postsPageProvider"};
inline const AutoDisposeAsyncNotifierProvider<SavedPostsNotifier> savedPostsProvider{"savedPostsProvider"};
inline const AutoDisposeFamily<AsyncNotifierProvider<PostNotifier>, qint64> postProvider{"postProvider"};
inline const AutoDisposeFamily<AsyncNotifierProvider<PostCommentsNotifier>, qint64> postCommentsProvider{
    "postCommentsProvider"};

// The feed's time, for its refetch limits: the app's clock.
inline const Provider<std::shared_ptr<Clock>> feedClockProvider{[](Ref& ref) { return ref.watch(clockProvider); },
                                                                 "feedClockProvider"};

} // namespace ravolin
