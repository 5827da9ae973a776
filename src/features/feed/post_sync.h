#pragma once

#include "core/async/lifetime.h"
#include "core/state/provider.h"
#include "features/feed/post.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <chrono>
#include <memory>
#include <optional>

namespace ravolin {

class ProviderContainer;

// refetchIfStale fetches a post again at most once in this time.
inline constexpr std::chrono::seconds kPostRefetchInterval{300};
// refreshIfExpiring fetches a post again when a link of its media expires sooner than this.
inline constexpr std::chrono::seconds kPostLinkMargin{60};

// The like loop of one post: the state the server holds as far as the loop knows, and
// the state the user asked for last.
struct LikeFlight {
    bool sent = false;
    bool wanted = false;
};

// Keeps every list that shows a post in step: the home feed, the author's posts, the
// post by id and the saved posts, each only while it exists (a list nobody watches is
// gone and loads fresh when watched again). Every change of a post, the user's or the
// server's, goes through here; likes and saves show at once and go back to what the
// server last confirmed when their request fails.
//
// One per signed-in user: replaced when the user changes, and disposed then. Its
// coroutines await through its lifetime, so that the work of a replaced one stops at its
// next wait and changes nothing; its operations then end quietly.
//
// Posts are taken by value: a post handed in may be a row of a list that this changes.
class PostSync {
public:
    explicit PostSync(ProviderContainer& container) : m_container(container) {}
    PostSync(const PostSync&) = delete;
    PostSync& operator=(const PostSync&) = delete;

    void dispose() { m_lifetime.cut(); }
    bool isAlive() const { return !m_lifetime.isCut(); }

    // Writes post over the copies with its id, wherever shown; adds it nowhere.
    void applyPost(Post post);
    // Puts a new post on top of the home feed and its author's list.
    void addPublished(Post post);
    // Takes the post out of the home feed, its author's list and the saved posts.
    void removePost(Post post);
    // removePost, then the post's own page shows it gone.
    void markPostGone(Post post);
    // The comment count and the preview (the last three) from the post's comments.
    void applyComments(Post post, QList<PostComment> comments);
    // The freshest copy of post in the home feed, its author's list or its own page;
    // post itself when none has it. The saved posts are not searched.
    Post newestCopy(const Post& post) const;

    // Fetches the post and its comments again where they are shown, and brings the lists
    // in step with the post. Never fails.
    QCoro::Task<> reloadPost(qint64 postId);
    // refetch, at most once per post in kPostRefetchInterval.
    QCoro::Task<> refetchIfStale(Post post);
    // Fetches the post again and applies it; none when that failed (logged) or this sync
    // is replaced.
    QCoro::Task<std::optional<Post>> refetch(Post post);
    // The post with links good for at least kPostLinkMargin more: fetched again when its
    // earliest link expires sooner, else (or when that failed) post itself.
    QCoro::Task<Post> refreshIfExpiring(Post post);

    // Shows the like at once. Taps while the post's request is on the wire only change
    // what the loop sends next: at most one like request per post at a time, the last
    // choice wins, and taps that end where they began send nothing more. A failed
    // request shows the state the server last confirmed and fails with its error.
    // Nothing happens while nobody is signed in.
    QCoro::Task<> setLiked(Post post, bool liked);
    // Shows the flag at once and sends it; a failure puts back the flag as it was and
    // fails with its error. Unsaving takes the post out of the saved posts; saving one
    // that was not saved loads them again.
    QCoro::Task<> setSaved(Post post, bool saved);
    // Deletes the post at the server, then from the lists; a post the server had lost
    // already (POST_NOT_FOUND) goes quietly. Other failures are raised and the post stays.
    QCoro::Task<> deletePost(Post post);

    // Takes the user's posts out of the home feed and the user's list, and leaves them out
    // of later pages of every list. The saved posts and an open post page keep them.
    void hideAuthor(qint64 userId);
    // Lets the user's posts into later pages again; loaded lists are not reloaded.
    void unhideAuthor(qint64 userId);
    // Reloads the home feed when it exists; its failure is logged only.
    void refreshFeedIfShown();

private:
    // The signed-in user as a liker: id and name, no avatar. None while not signed in.
    std::optional<PostAuthor> signedInAuthor() const;
    QCoro::Task<> runLikeFlight(Post post, PostAuthor me);
    Timestamp now() const;

    ProviderContainer& m_container;
    QHash<qint64, LikeFlight> m_likeFlights;
    // When refetchIfStale last fetched each post; never pruned (one entry per post
    // refetched while this user is signed in).
    QHash<qint64, Timestamp> m_lastRefetch;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

// The signed-in user's PostSync; made again, with empty maps, when the user changes.
extern const Provider<std::shared_ptr<PostSync>> postSyncProvider;

} // namespace ravolin
