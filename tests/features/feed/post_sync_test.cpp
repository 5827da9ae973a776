/*
 * Checks that one change to a post, such as a like, a save, a delete or a reload, reaches the home
 * feed, the author's list, the saved posts and the post's own page alike. Tests call PostSync,
 * then compare three things: what the lists show, which requests the backend received and what it
 * stored. Likes are held on the wire to see what further taps do meanwhile. A list must be watched
 * and loaded first, since the tests take the posts they act on from it.
 */
#include "features/feed/feed_fixture.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "media/media_area.h"
#include "posts/posts_area.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

// The home feed's list.
const auto kHomeFeed = postsPageProvider(std::nullopt);

class PostSyncTest : public FeedFixture {
protected:
    ProviderContainer& container() { return *app->container; }
    // Read anew by each call, because a change of user replaces the sync. A test that needs the
    // old one keeps its own pointer.
    std::shared_ptr<PostSync> sync() { return container().read(postSyncProvider); }
    // The home feed, watched and loaded.
    Subscription openFeed() {
        Subscription watching = app->watch(kHomeFeed);
        runTask(container().readFuture(kHomeFeed));
        return watching;
    }
    const PostsPage& feedPage() { return container().read(kHomeFeed).value(); }
    // A copy, so it stays as it was when later changes reach the feed. The post must be in the
    // loaded feed, as the result of find is dereferenced unchecked.
    Post inFeed(qint64 postId) { return *feedPage().posts.find(postId); }
    // The methods of the requests on path, in order: "PUT DELETE".
    std::string methodsOn(const QString& path) const {
        QStringList methods;
        for (const testbackend::ReceivedRequest& request : backend.received(path)) {
            methods << request.method;
        }
        return methods.join(u' ').toStdString();
    }
    qsizetype requestsOn(const QString& path) const { return backend.received(path).size(); }
    static QString likePath(qint64 postId) { return u"/v1/posts/%1/like"_s.arg(postId); }
    static QString postPath(qint64 postId) { return u"/v1/posts/%1"_s.arg(postId); }
};

// The first tap sends a PUT that is held for 1 s, and later taps only record what is wanted. When
// the answer arrives, the loop compares the last wish with what the server confirmed: after like,
// unlike, like they agree and nothing more is sent, after like, unlike one DELETE follows.
TEST_F(PostSyncTest, TapsWhileALikeIsOnTheWireOnlyChangeWhatTheLoopSendsNext) {
    struct Case {
        const char* what;
        QList<bool> taps;
        const char* sent;
    };
    const QList<Case> cases{
        {"like, unlike, like", {true, false, true}, "PUT"},
        {"like, unlike", {true, false}, "PUT DELETE"},
        {"like, unlike, like, unlike", {true, false, true, false}, "PUT DELETE"},
    };
    const Subscription watching = app->watch(kHomeFeed);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const qint64 id = addPost(bo.id, u"Bo's"_s);
        // Each case has a post of its own, so its requests count from zero, and the refresh brings
        // that post into the feed.
        finish(start(container().read(kHomeFeed.notifier()).refresh()));
        backend.failNext(Fault::delayed(likePath(id), 1s));
        const auto first = start(sync()->setLiked(inFeed(id), row.taps.first()));
        waitFor([&] { return backend.heldAnswers() == 1; });
        for (qsizetype tap = 1; tap < row.taps.size(); ++tap) {
            // These calls finish while the first answer is still held, so a later tap does not
            // wait for the request on the wire.
            finish(start(sync()->setLiked(inFeed(id), row.taps[tap])));
            EXPECT_EQ(inFeed(id).likedByMe, row.taps[tap]) << "each tap shows at once";
        }
        EXPECT_EQ(methodsOn(likePath(id)), "PUT") << "one request on the wire";
        time->advance(1s);
        finish(first);
        const bool last = row.taps.last();
        EXPECT_EQ(methodsOn(likePath(id)), row.sent);
        EXPECT_EQ(inFeed(id).likedByMe, last);
        EXPECT_EQ(inFeed(id).likeCount, last ? 1 : 0);
        EXPECT_EQ(backend.posts().isLiked(id, me.id), last);
    }
}

// Cy's like makes the confirmed count 1, so a rollback has to restore 1 and not just clear the
// like. After signing out, the single PUT on record is still the failed one.
TEST_F(PostSyncTest, AFailedLikeShowsTheConfirmedStateAgainAndRaisesAndSignedOutNothingHappens) {
    const qint64 id = addPost(bo.id, u"Bo's"_s);
    backend.posts().like(id, cy.id);
    const Subscription watching = openFeed();
    const Post before = inFeed(id);
    backend.failNext(Fault::failing(likePath(id), 500, u"BOOM"_s));
    EXPECT_THROW(finish(start(sync()->setLiked(before, true))), ApiError);
    EXPECT_EQ(inFeed(id), before);

    app->setSession(SignedOut{});
    finish(start(sync()->setLiked(before, true)));
    EXPECT_EQ(inFeed(id), before);
    EXPECT_EQ(methodsOn(likePath(id)), "PUT") << "signed out, a tap sends nothing";
}

TEST_F(PostSyncTest, AReplacedSyncsLikeLoopChangesNothingMore) {
    const qint64 id = addPost(bo.id, u"Bo's"_s);
    const Subscription watching = openFeed();
    const std::shared_ptr<PostSync> old = sync();
    backend.failNext(Fault::delayed(likePath(id), 1s));
    const auto like = start(old->setLiked(inFeed(id), true));
    waitFor([&] { return backend.heldAnswers() == 1; });
    // Leaves the loop with an unlike still to send. Without it, a lone PUT would not show whether
    // the loop had stopped.
    finish(start(old->setLiked(inFeed(id), false)));
    const PostList shown = feedPage().posts;

    app->setSession(signedInAs(cy.id, u"Cy"_s));
    EXPECT_FALSE(old->isAlive()) << "the old user's sync stops before anyone reads the new one";
    time->advance(1s);
    finish(like);
    EXPECT_EQ(methodsOn(likePath(id)), "PUT") << "the unlike was never sent";
    // The held PUT has been answered by now, yet the feed must still be in the state captured
    // before the user changed.
    EXPECT_TRUE(feedPage().posts.isSameState(shown)) << "the lists were not touched";
    EXPECT_NE(sync(), old);
}

TEST_F(PostSyncTest, SavingReloadsTheSavedPostsAndUnsavingOrDeletingTakesAPostOutOfThem) {
    const qint64 bos = addPost(bo.id, u"Bo's"_s);
    const qint64 mine = addPost(me.id, u"Mine"_s);
    backend.posts().save(mine, me.id);
    const Subscription feed = openFeed();
    const Subscription saved = app->watch(savedPostsProvider);
    const auto savedIds = [this] {
        QList<qint64> ids;
        // Goes through readFuture and not the current value, so that a reload started by a save is
        // waited for.
        for (const Post& post : runTask(container().readFuture(savedPostsProvider)).posts.items()) {
            ids << post.id;
        }
        return ids;
    };
    EXPECT_EQ(savedIds(), QList<qint64>{mine});

    finish(start(sync()->setSaved(inFeed(bos), true)));
    EXPECT_TRUE(inFeed(bos).saved);
    EXPECT_EQ(savedIds(), (QList<qint64>{bos, mine})) << "a newly saved post loads the saved posts again";

    backend.failNext(Fault::failing(u"/v1/posts/%1/save"_s.arg(bos), 503, u"BUSY"_s));
    EXPECT_THROW(finish(start(sync()->setSaved(inFeed(bos), false))), ApiError);
    EXPECT_TRUE(inFeed(bos).saved) << "the flag as it was before the tap";

    finish(start(sync()->setSaved(inFeed(bos), false)));
    EXPECT_FALSE(inFeed(bos).saved);
    // Reads the current value without waiting for a load: unsaving edits the loaded list, whereas
    // saving has to fetch it, as shown above.
    EXPECT_EQ(container().read(savedPostsProvider).value().posts.size(), 1) << "unsaving takes it out at once";

    // Deleted from the saved posts screen: it leaves every list, that screen's too.
    finish(start(sync()->deletePost(*container().read(savedPostsProvider).value().posts.find(mine))));
    EXPECT_FALSE(backend.posts().exists(mine));
    EXPECT_FALSE(feedPage().posts.contains(mine));
    EXPECT_TRUE(container().read(savedPostsProvider).value().posts.isEmpty());
}

TEST_F(PostSyncTest, DeletingAPostTheServerLostIsQuietAndOtherFailuresKeepThePost) {
    const qint64 lost = addPost(me.id, u"Lost"_s);
    const qint64 bos = addPost(bo.id, u"Bo's"_s);
    const Subscription feed = openFeed();
    const Subscription mineList = app->watch(postsPageProvider(me.id));
    runTask(container().readFuture(postsPageProvider(me.id)));
    const Post post = inFeed(lost);
    // Deleted through the API and behind the sync's back, so the feed still lists the post and the
    // sync's own delete meets one that is gone. That counts as done: nothing is raised and the
    // post leaves both lists.
    runTask(PostsApi(app->client).deletePost(lost));
    finish(start(sync()->deletePost(post)));
    EXPECT_FALSE(feedPage().posts.contains(lost));
    EXPECT_FALSE(container().read(postsPageProvider(me.id)).value().posts.contains(lost));

    try {
        finish(start(sync()->deletePost(inFeed(bos))));
        ADD_FAILURE() << "another's post was deleted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 403);
    }
    EXPECT_TRUE(feedPage().posts.contains(bos));

    // Gone while its page is open: out of the lists, and the page says so.
    const Subscription page = app->watch(postProvider(bos));
    runTask(container().readFuture(postProvider(bos)));
    // Sends the page into its error state by hand, although the server still has the post.
    sync()->markPostGone(inFeed(bos));
    EXPECT_FALSE(feedPage().posts.contains(bos));
    EXPECT_TRUE(container().read(postProvider(bos)).hasError());
}

// The limit is 300 s from the last request, with the boundary included: a call at 0 s sends, one
// at 299 s does not and one at 300 s sends again.
TEST_F(PostSyncTest, RefetchesAreLimitedPerPostAndLinksAreRenewedOnlyWhenTheyExpireWithinAMinute) {
    const qint64 plain = addPost(bo.id, u"Plain"_s);
    const Subscription feed = openFeed();
    finish(start(sync()->refetchIfStale(inFeed(plain))));
    time->advance(299s);
    finish(start(sync()->refetchIfStale(inFeed(plain))));
    EXPECT_EQ(requestsOn(postPath(plain)), 1) << "twice within 300 s: one request";
    time->advance(1s);
    finish(start(sync()->refetchIfStale(inFeed(plain))));
    EXPECT_EQ(requestsOn(postPath(plain)), 2);

    const Post withoutMedia = finish(start(sync()->refreshIfExpiring(inFeed(plain))));
    EXPECT_EQ(withoutMedia.id, plain);
    EXPECT_EQ(requestsOn(postPath(plain)), 2) << "no media, no links to renew";

    struct Case {
        std::chrono::seconds lifetime;
        qsizetype requests;
    };
    // The lifetimes lie on either side of a minute: links with 59 s left cost one request, links
    // with 61 s left none. The lifetime is set before publishing, because the published post
    // already carries the links and their expiry.
    for (const Case& row : {Case{59s, 1}, Case{61s, 0}}) {
        backend.media().setLinkLifetime(row.lifetime);
        const Post published = runTask(PostsApi(app->client).createPost(CancelToken(), {{uploadPhoto(*app), uploadPhoto(*app)}},
                                                                        std::nullopt, PostVisibility::friends));
        const Post fresh = finish(start(sync()->refreshIfExpiring(published)));
        EXPECT_EQ(requestsOn(postPath(published.id)), row.requests) << row.lifetime.count();
        EXPECT_EQ(fresh.id, published.id);
    }
}

// At first only the saved posts are watched, so the changed copy with 41 likes exists nowhere
// else. newestCopy must pass it over and hand back the count of the post it was given.
TEST_F(PostSyncTest, ChangesReachEveryListButTheNewestCopyIsNeverTakenFromTheSavedPosts) {
    const qint64 saved = addPost(bo.id, u"Saved"_s);
    backend.posts().save(saved, me.id);
    const Subscription savedList = app->watch(savedPostsProvider);
    const Post original = *runTask(container().readFuture(savedPostsProvider)).posts.find(saved);
    const Post changed = original.copyWith({.likeCount = 41});
    sync()->applyPost(changed);
    EXPECT_EQ(container().read(savedPostsProvider).value().posts.find(saved)->likeCount, 41);
    EXPECT_EQ(sync()->newestCopy(original).likeCount, original.likeCount);

    // The comment preview: the count of all, the last three.
    const Subscription feed = openFeed();
    QList<PostComment> comments;
    for (qint64 id = 1; id <= 5; ++id) {
        comments << PostComment{id, PostAuthor{bo.id, u"Bo"_s, std::nullopt}, std::nullopt, u"c%1"_s.arg(id), {}, false, false};
    }
    // Five comments give a count of 5 and a preview of ids 3, 4 and 5, in the order given.
    sync()->applyComments(inFeed(saved), comments);
    EXPECT_EQ(inFeed(saved).commentCount, 5);
    ASSERT_EQ(inFeed(saved).comments.size(), 3);
    EXPECT_EQ(inFeed(saved).comments.first().id, 3);
    EXPECT_EQ(inFeed(saved).likeCount, original.likeCount) << "applied to the newest copy, not to a stale one";
}

// The like and the comment are put straight into the backend, so the app learns of them only
// through reloadPost, which has to fetch the post and its comments and pass the new counts on to
// the feed.
TEST_F(PostSyncTest, AReloadedPostBringsItsPageItsCommentsAndTheListsInStep) {
    const qint64 id = addPost(me.id, u"Mine"_s);
    const Subscription feed = openFeed();
    const Subscription page = app->watch(postProvider(id));
    const Subscription comments = app->watch(postCommentsProvider(id));
    runTask(container().readFuture(postProvider(id)));
    runTask(container().readFuture(postCommentsProvider(id)));
    backend.posts().like(id, bo.id);
    backend.posts().addComment(id, bo.id, u"Nice"_s);

    finish(start(sync()->reloadPost(id)));
    EXPECT_EQ(container().read(postProvider(id)).value().likeCount, 1);
    EXPECT_EQ(container().read(postCommentsProvider(id)).value().size(), 1);
    EXPECT_EQ(inFeed(id).likeCount, 1);
    EXPECT_EQ(inFeed(id).commentCount, 1);

    // A failed reload changes nothing, and is never raised.
    backend.failNext(Fault::failing(postPath(id), 500, u"BOOM"_s));
    // The post and its comments are separate requests, so each needs a fault of its own.
    backend.failNext(Fault::failing(postPath(id) + u"/comments"_s, 500, u"BOOM"_s));
    finish(start(sync()->reloadPost(id)));
    EXPECT_FALSE(container().read(postProvider(id)).hasError());
    EXPECT_EQ(container().read(postCommentsProvider(id)).value().size(), 1);
}

} // namespace
} // namespace ravolin::test
