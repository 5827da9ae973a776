/*
 * Supplies the requests behind the paged post lists, and holds the state of a single post and of
 * one post's comments. The paged lists only choose the API call and leave the paging to their base
 * class. The other two notifiers load in build and later replace their state through setState,
 * with each request awaited under a lifetime guard. Comment changes go to the server first and are
 * then applied to the list shown at that moment.
 */
#include "features/feed/post_list_providers.h"

#include "core/async/outcome_of.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// The test is for the presence of a user id, not its value, so an id of 0 would still ask for a
// user's posts and not for the home feed.
QCoro::Task<PostsPageResponse> PostsPageNotifier::fetchPage(std::shared_ptr<PostsApi> api, std::optional<qint64> cursor) const {
    if (m_userId) {
        co_return co_await api->userPostsPage(*m_userId, cursor);
    }
    co_return co_await api->feedPage(cursor);
}

QString PostsPageNotifier::nextPageFailureLine() const {
    return u"feed: next page failed"_s;
}

QCoro::Task<SavedPostsPageResponse> SavedPostsNotifier::fetchPage(std::shared_ptr<PostsApi> api,
                                                                  std::optional<QString> cursor) const {
    co_return co_await api->savedPage(std::move(cursor));
}

QString SavedPostsNotifier::nextPageFailureLine() const {
    return u"saved: next page failed"_s;
}

void SavedPostsNotifier::removePost(qint64 postId) {
    mapPosts([postId](PostList posts) {
        posts.remove(postId);
        return posts;
    });
}

// A failure is passed on from here, where reload below holds it back.
QCoro::Task<Post> PostNotifier::build(Ref& ref) {
    const std::shared_ptr<PostsApi> api = ref.read(postsApiProvider);
    co_return co_await ref.lifetime().guard(api->post(m_postId));
}

QCoro::Task<> PostNotifier::reload() {
    const std::shared_ptr<PostsApi> api = ref().read(postsApiProvider);
    try {
        // Once the guard reports the end of the lifetime, control jumps to the first handler and
        // setState is skipped, so a late answer never overwrites newer state.
        const Post post = co_await ref().lifetime().guard(api->post(m_postId));
        setState(AsyncValue<Post>::data(post));
    } catch (const LifetimeEnded&) {
        // Disposed or rebuilt meanwhile: there is nothing left to show the answer on.
    } catch (const ApiError& error) {
        if (isPostNotFound(error)) {
            markGone();
        }
    } catch (...) {
        // The post shown stays: only its being gone is news worth a change.
    }
}

// A post with another id is ignored, so a caller may offer any changed post. A matching one also
// replaces an error state, including the one set by markGone.
void PostNotifier::setPost(const Post& post) {
    if (post.id == m_postId) {
        setState(AsyncValue<Post>::data(post));
    }
}

void PostNotifier::markGone() {
    setState(state().withError(std::make_exception_ptr(postNotFoundError())));
}

// The answer is reduced to one comment per id before it becomes a keyed list: ids 4, 5, 4 give 4,
// 5.
QCoro::Task<CommentList> PostCommentsNotifier::build(Ref& ref) {
    const std::shared_ptr<PostsApi> api = ref.read(postsApiProvider);
    co_return firstOfEachId(co_await ref.lifetime().guard(api->comments(m_postId)));
}

QCoro::Task<> PostCommentsNotifier::reload() {
    const std::shared_ptr<PostsApi> api = ref().read(postsApiProvider);
    try {
        const QList<PostComment> comments = co_await ref().lifetime().guard(api->comments(m_postId));
        setState(AsyncValue<CommentList>::data(firstOfEachId(comments)));
    } catch (const LifetimeEnded&) {
        // Disposed or rebuilt meanwhile: there is nothing left to show the answer on.
    } catch (...) {
        // A failed reload leaves the comments shown.
    }
}

QCoro::Task<std::optional<CommentList>> PostCommentsNotifier::addComment(QString text, std::optional<PostAuthor> replyTo) {
    const std::shared_ptr<PostsApi> api = ref().read(postsApiProvider);
    const std::optional<qint64> replyToUserId = replyTo ? std::optional<qint64>(replyTo->id) : std::nullopt;
    // Not cancelled when the notifier goes: the comment is made all the same.
    const PostComment created = co_await lifetime().guard(api->createComment(m_postId, std::move(text), replyToUserId));
    // Read after the wait, not before: the pointer leads into the current state, which a reload
    // may have replaced meanwhile. No wait follows before setState, so it stays valid while it is
    // copied.
    const CommentList* shown = state().valueOrNull();
    if (!shown) {
        // The comment exists at the server even so; there is just no list here to add it to.
        co_return std::nullopt;
    }
    CommentList next = *shown;
    // A reload that came meanwhile may list it already.
    if (!next.update(created)) {
        // With 4 and 5 shown, a new comment 6 gives 4, 5, 6. If a reload has already brought 6,
        // the update replaced it in its place and nothing is appended.
        next.append(created);
    }
    setState(AsyncValue<CommentList>::data(next));
    co_return next;
}

QCoro::Task<std::optional<CommentList>> PostCommentsNotifier::removeComment(PostComment comment) {
    const std::shared_ptr<PostsApi> api = ref().read(postsApiProvider);
    // The request's failure comes back as a value in the outcome, to be sorted out below. The
    // lambda holds its own copies of the API pointer and the id.
    const Outcome outcome = co_await lifetime().guard(outcomeOf([api, id = comment.id] { return api->deleteComment(id); }));
    if (outcome.failure) {
        try {
            // Thrown again only to get at its type. A failure that is not an ApiError matches no
            // handler here and goes on to the caller.
            std::rethrow_exception(outcome.failure);
        } catch (const ApiError& error) {
            // Gone at the server already: as good as deleted.
            if (error.code() != u"COMMENT_NOT_FOUND"_s) {
                throw;
            }
        }
    }
    const CommentList* shown = state().valueOrNull();
    if (!shown) {
        co_return std::nullopt;
    }
    CommentList next = *shown;
    next.remove(comment.id);
    setState(AsyncValue<CommentList>::data(next));
    co_return next;
}

} // namespace ravolin
