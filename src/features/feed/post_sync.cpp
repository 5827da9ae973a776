/*
 * Carries one change of a post into each loaded place that holds a copy of it, and runs the
 * requests behind likes, saves, deletes and refetches. The places are found from the author's id
 * and the post's id, and only providers that already exist are touched. Operations that wait for
 * the server wait through m_lifetime, so a cut raises LifetimeEnded in them before they write
 * again. Likes and saves are shown first and sent second, while a delete changes the lists only
 * after the answer. After a wait, likes and saves start from newestCopy instead of the post handed
 * in, so that other changes made meanwhile survive.
 */
#include "features/feed/post_sync.h"

#include "core/async/completer.h"
#include "core/async/detach.h"
#include "core/async/outcome_of.h"
#include "core/state/provider_container.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/feed/hidden_post_authors.h"
#include "features/feed/post_list_providers.h"

#include <vector>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The paged lists a post of this author can be in, in the order they are searched: the
// home feed, then the author's own posts.
std::vector<std::optional<qint64>> listsOfAuthor(qint64 authorId) {
    // The key nullopt stands for the home feed, so author 7 gives {nullopt, 7}.
    return {std::nullopt, authorId};
}

// Runs change on each of the lists of authorId that exists.
template <typename Change>
void forEachListOf(ProviderContainer& container, qint64 authorId, const Change& change) {
    for (const std::optional<qint64>& user : listsOfAuthor(authorId)) {
        if (container.exists(postsPageProvider(user))) {
            container.read(postsPageProvider(user).notifier()).mapPosts(change);
        }
    }
}

// posts without those of userId: the list itself when it has none.
PostList withoutAuthor(PostList posts, qint64 userId) {
    std::vector<Post> kept;
    kept.reserve(std::size_t(posts.size()));
    for (const Post& post : posts.items()) {
        if (post.author.id != userId) {
            kept.push_back(post);
        }
    }
    // Equal sizes mean that nothing was left out. With 20 posts of which 2 are the user's, kept
    // holds 18 and becomes a new list.
    return qsizetype(kept.size()) == posts.size() ? posts : PostList(std::move(kept));
}

} // namespace

void PostSync::applyPost(Post post) {
    // Asked here because callers such as applyComments come without a wait that would have stopped
    // them; after a cut the lists belong to the next user's sync.
    if (!isAlive()) {
        return;
    }
    const auto replace = [&post](PostList posts) {
        posts.update(post);
        return posts;
    };
    forEachListOf(m_container, post.author.id, replace);
    if (m_container.exists(postProvider(post.id))) {
        m_container.read(postProvider(post.id).notifier()).setPost(post);
    }
    if (m_container.exists(savedPostsProvider)) {
        m_container.read(savedPostsProvider.notifier()).mapPosts(replace);
    }
}

void PostSync::addPublished(Post post) {
    forEachListOf(m_container, post.author.id, [&post](PostList posts) {
        // Removed first, so that a post a reload has already brought in moves to the top instead
        // of standing in the list twice.
        posts.remove(post.id);
        posts.prepend(post);
        return posts;
    });
}

void PostSync::removePost(Post post) {
    const auto remove = [id = post.id](PostList posts) {
        posts.remove(id);
        return posts;
    };
    forEachListOf(m_container, post.author.id, remove);
    // A post deleted from the saved posts screen must leave that screen too.
    if (m_container.exists(savedPostsProvider)) {
        m_container.read(savedPostsProvider.notifier()).mapPosts(remove);
    }
}

void PostSync::markPostGone(Post post) {
    removePost(post);
    if (m_container.exists(postProvider(post.id))) {
        m_container.read(postProvider(post.id).notifier()).markGone();
    }
}

void PostSync::applyComments(Post post, QList<PostComment> comments) {
    // The preview a card shows: the last three comments.
    constexpr qsizetype kPreviewComments = 3;
    // The count is that of the whole list, not of the preview: 5 comments give 5 and a preview of
    // the third to fifth.
    const qsizetype count = comments.size();
    // QList::last(n) needs at least n elements, so a shorter list is taken whole.
    QList<PostComment> preview = count <= kPreviewComments ? comments : comments.last(kPreviewComments);
    applyPost(newestCopy(post).copyWith({.commentCount = count, .comments = std::move(preview)}));
}

Post PostSync::newestCopy(const Post& post) const {
    // The first copy found is returned; the copies are not compared with each other.
    for (const std::optional<qint64>& user : listsOfAuthor(post.author.id)) {
        if (!m_container.exists(postsPageProvider(user))) {
            continue;
        }
        // A list that exists may still have no value, and then the search goes on.
        if (const PostsPage* page = m_container.read(postsPageProvider(user)).valueOrNull()) {
            if (const Post* found = page->posts.find(post.id)) {
                // Returned as a copy, since found points into a page that a later change may
                // replace.
                return *found;
            }
        }
    }
    if (m_container.exists(postProvider(post.id))) {
        if (const Post* shown = m_container.read(postProvider(post.id)).valueOrNull()) {
            return *shown;
        }
    }
    return post;
}

QCoro::Task<> PostSync::reloadPost(qint64 postId) {
    // Both reloads run at once; neither ever fails.
    std::vector<SharedFuture<void>> reloads;
    if (m_container.exists(postProvider(postId))) {
        reloads.push_back(share(m_container.read(postProvider(postId).notifier()).reload()));
    }
    if (m_container.exists(postCommentsProvider(postId))) {
        reloads.push_back(share(m_container.read(postCommentsProvider(postId).notifier()).reload()));
    }
    try {
        for (const SharedFuture<void>& reload : reloads) {
            co_await m_lifetime.guard(reload);
        }
    } catch (const LifetimeEnded&) {
        co_return;
    }
    // Asked again, since the post's page may have closed during the wait.
    if (!m_container.exists(postProvider(postId))) {
        co_return;
    }
    const AsyncValue<Post>& shown = m_container.read(postProvider(postId));
    // Only a settled value goes to the lists: one that is still loading or stands beside an error
    // is not the answer of this reload.
    if (!shown.isLoading() && !shown.hasError() && shown.hasValue()) {
        applyPost(shown.value());
    }
}

QCoro::Task<> PostSync::refetchIfStale(Post post) {
    const Timestamp time = now();
    const auto last = m_lastRefetch.constFind(post.id);
    // kPostRefetchInterval on the microsecond scale of timestamps.
    constexpr qint64 kIntervalMicros = std::chrono::microseconds(kPostRefetchInterval).count();
    // A fetch 299 seconds ago is 299,000,000 microseconds, below 300,000,000, and ends here; at
    // exactly 300 seconds the post is fetched.
    if (last != m_lastRefetch.cend() && time.micros() - last->micros() < kIntervalMicros) {
        co_return;
    }
    // Noted before the request, so that a second call during the wait ends above. A failed fetch
    // uses up the interval too.
    m_lastRefetch.insert(post.id, time);
    co_await refetch(std::move(post));
}

QCoro::Task<std::optional<Post>> PostSync::refetch(Post post) {
    const std::shared_ptr<PostsApi> api = m_container.read(postsApiProvider);
    try {
        const Post fresh = co_await m_lifetime.guard(api->post(post.id));
        applyPost(fresh);
        co_return fresh;
    } catch (const LifetimeEnded&) {
        // Caught apart from real failures, so that a replaced sync leaves nothing in the log.
        co_return std::nullopt;
    } catch (...) {
        logFailure(u"feed: post %1 not fetched again"_s.arg(post.id), std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<Post> PostSync::refreshIfExpiring(Post post) {
    const std::optional<Timestamp> expiry = post.earliestLinkExpiry();
    // kPostLinkMargin on the microsecond scale of timestamps.
    constexpr qint64 kMarginMicros = std::chrono::microseconds(kPostLinkMargin).count();
    // A link with 61 seconds left is kept; one with 60 or fewer, or already expired, leads to a
    // fetch. A post without an expiry goes straight back.
    if (!expiry || expiry->micros() > now().micros() + kMarginMicros) {
        co_return post;
    }
    const std::optional<Post> fresh = co_await refetch(post);
    co_return fresh.value_or(post);
}

QCoro::Task<> PostSync::setLiked(Post post, bool liked) {
    const std::optional<PostAuthor> me = signedInAuthor();
    if (!me) {
        co_return;
    }
    applyPost(post.withLike(liked, *me));
    // An entry in the map means that a loop runs for this post. It compares wanted again after its
    // request, so noting the choice is enough.
    if (const auto flight = m_likeFlights.find(post.id); flight != m_likeFlights.end()) {
        flight->wanted = liked;
        co_return;
    }
    // The loop starts from the flag the post had before this tap. When liked equals that flag, the
    // loop ends without a request.
    m_likeFlights.insert(post.id, LikeFlight{post.likedByMe, liked});
    try {
        co_await runLikeFlight(std::move(post), *me);
    } catch (const LifetimeEnded&) {
        // Replaced meanwhile: the lists belong to the next user's sync now.
    }
}

// Sends until sent and wanted agree. From {false, true} it sends a like; if the user unlikes
// during the wait, sent becomes true while wanted is false, and an unlike follows. The entry must
// leave the map when the loop ends or its request fails, or later taps would wait for a loop that
// no longer runs.
QCoro::Task<> PostSync::runLikeFlight(Post post, PostAuthor me) {
    const std::shared_ptr<PostsApi> api = m_container.read(postsApiProvider);
    for (;;) {
        // A copy, because setLiked may change the entry or add others to the map during the wait.
        const LikeFlight flight = m_likeFlights.value(post.id);
        if (flight.wanted == flight.sent) {
            break;
        }
        const Outcome outcome = co_await m_lifetime.guard(
            outcomeOf([api, id = post.id, wanted = flight.wanted] { return api->setLiked(id, wanted); }));
        if (outcome.failure) {
            // The last confirmed state wins and a choice still in wanted is dropped: after a
            // confirmed like, a failed unlike shows the post liked.
            const bool confirmed = m_likeFlights.take(post.id).sent;
            applyPost(newestCopy(post).withLike(confirmed, me));
            std::rethrow_exception(outcome.failure);
        }
        // Only sent is written: storing the copy back would lose a wanted that changed during the
        // wait.
        m_likeFlights[post.id].sent = flight.wanted;
    }
    const bool confirmed = m_likeFlights.take(post.id).sent;
    // Written again after success, since a refetch during the request may have brought the older
    // state back into the lists.
    applyPost(newestCopy(post).withLike(confirmed, me));
}

QCoro::Task<> PostSync::setSaved(Post post, bool saved) {
    // Kept for after the wait: its flag is what a failure restores, and it tells whether the post
    // is new to the saved posts.
    const Post shown = newestCopy(post);
    applyPost(shown.copyWith({.saved = saved}));
    const std::shared_ptr<PostsApi> api = m_container.read(postsApiProvider);
    Outcome outcome;
    try {
        outcome = co_await m_lifetime.guard(
            outcomeOf([api, id = post.id, saved] { return saved ? api->save(id) : api->unsave(id); }));
    } catch (const LifetimeEnded&) {
        co_return;
    }
    if (outcome.failure) {
        // Only the saved flag goes back; a like or comment that arrived during the request stays.
        applyPost(newestCopy(post).copyWith({.saved = shown.saved}));
        std::rethrow_exception(outcome.failure);
    }
    if (!m_container.exists(savedPostsProvider)) {
        co_return;
    }
    if (!saved) {
        m_container.read(savedPostsProvider.notifier()).removePost(post.id);
    } else if (!shown.saved) {
        // applyPost rewrites rows but adds none, so a newly saved post can appear only through a
        // new load.
        m_container.invalidate(savedPostsProvider);
    }
}

QCoro::Task<> PostSync::deletePost(Post post) {
    const std::shared_ptr<PostsApi> api = m_container.read(postsApiProvider);
    Outcome outcome;
    try {
        outcome = co_await m_lifetime.guard(outcomeOf([api, id = post.id] { return api->deletePost(id); }));
    } catch (const LifetimeEnded&) {
        co_return;
    }
    if (outcome.failure) {
        try {
            // An exception_ptr shows its type only when thrown. Errors other than ApiError are not
            // caught here and reach the caller as well.
            std::rethrow_exception(outcome.failure);
        } catch (const ApiError& error) {
            if (!isPostNotFound(error)) {
                throw;
            }
        }
    }
    removePost(std::move(post));
}

void PostSync::hideAuthor(qint64 userId) {
    forEachListOf(m_container, userId, [userId](PostList posts) { return withoutAuthor(std::move(posts), userId); });
    m_container.read(hiddenPostAuthorsProvider.notifier()).add(userId);
}

void PostSync::unhideAuthor(qint64 userId) {
    m_container.read(hiddenPostAuthorsProvider.notifier()).remove(userId);
}

void PostSync::refreshFeedIfShown() {
    if (m_container.exists(postsPageProvider(std::nullopt))) {
        detach(m_container.read(postsPageProvider(std::nullopt).notifier()).refresh(), u"feed: refresh failed"_s);
    }
}

std::optional<PostAuthor> PostSync::signedInAuthor() const {
    const auto* signedIn = std::get_if<SignedIn>(&m_container.read(sessionControllerProvider));
    if (!signedIn) {
        return std::nullopt;
    }
    return PostAuthor{signedIn->account.id, signedIn->account.displayName, std::nullopt};
}

Timestamp PostSync::now() const {
    // The refetch interval and the link margin are both measured with this clock.
    return Timestamp::fromDateTime(m_container.read(feedClockProvider)->now());
}

const Provider<std::shared_ptr<PostSync>> postSyncProvider{
    [](Ref& ref) {
        // Only the user's id is selected, so a session change that keeps the user, such as a new
        // display name, keeps the maps too.
        const std::optional<qint64> userId = ref.select(sessionControllerProvider, signedInUserId);
        auto sync = std::make_shared<PostSync>(ref.container());
        ref.onDispose([sync] { sync->dispose(); });
        // Rebuilt only when read again; the loops of a user who is gone must stop at once.
        ref.listen(sessionControllerProvider, [sync, userId](const auto&, const SessionState& next) {
            if (signedInUserId(next) != userId) {
                sync->dispose();
            }
        });
        return sync;
    },
    "postSyncProvider"};

} // namespace ravolin
