/*
 * Runs the feed's list notifiers against a scripted backend and checks what they hold when pages,
 * refreshes, likes and hidden authors overlap. A test queues a fault or a ready answer, starts a
 * task, waits until the backend holds the answer, then moves the clock on and reads the state back
 * through the container. The order matters: an answer must be queued before the request it is
 * meant for, and watching a list already sends its first request. Expected rows follow from pages
 * of three posts, newest first.
 */
#include "features/feed/feed_fixture.h"
#include "features/feed/hidden_post_authors.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "posts/posts_area.h"
#include "support/log_capture.h"

#include <QJsonDocument>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

// Where the home feed's pages come from, and the home feed's list.
const QString kFeedPath = u"/v1/feed"_s;
const auto kHomeFeed = postsPageProvider(std::nullopt);

QList<qint64> idsOf(const PostList& posts) {
    QList<qint64> ids;
    for (const Post& post : posts.items()) {
        ids << post.id;
    }
    return ids;
}

class PostListsTest : public FeedFixture {
protected:
    ProviderContainer& container() { return *app->container; }
    PostsPageNotifier& feed() { return container().read(kHomeFeed.notifier()); }
    const AsyncValue<PostsPage>& feedState() { return container().read(kHomeFeed); }
    // The home feed's first page, loaded while the test watches it.
    PostsPage loadFeed() { return runTask(container().readFuture(kHomeFeed)); }
    QList<qint64> feedIds() { return idsOf(feedState().value().posts); }
    // Posts by author numbered in order, oldest first: their ids.
    QList<qint64> addPosts(qint64 authorId, int count) {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            ids << addPost(authorId, u"Post %1"_s.arg(i));
        }
        return ids;
    }
    // A delayed answer of path the test releases by moving time on.
    void holdNext(const QString& path, std::chrono::milliseconds delay = 1s) { backend.failNext(Fault::delayed(path, delay)); }
    // A delay like holdNext's, but with a fixed 200 answer in place of the backend's own, so that
    // two crossing loads can be told apart by the ids they bring.
    void holdNextAnswering(const QString& path, const QJsonObject& answer, std::chrono::milliseconds delay) {
        Fault fault = Fault::answering(path, 200, QJsonDocument(answer));
        fault.delay = delay;
        backend.failNext(fault);
    }
    // Returns once exactly this many answers are held. Without the wait, the clock could be moved
    // before the request has arrived, and the answer would then stay held.
    void waitHeld(int answers) { waitFor([&] { return backend.heldAnswers() == answers; }); }
};

// The request count is the proof here. The first page and the second make 2 GETs, the failed third
// makes 3 and the forced retry 4; a call that is turned away leaves the count as it was.
TEST_F(PostListsTest, LoadMoreIsInertWithoutACursorWhileAPageLoadsAndAfterAFailureUnlessForced) {
    const QList<qint64> ids = addPosts(me.id, 7);
    const Subscription watching = app->watch(kHomeFeed);
    const PostsPage first = loadFeed();
    // Seven posts come as 6, 5, 4, then 3, 2, 1, then 0. The cursor is the id of the page's last
    // post, so the next page starts below ids[4].
    EXPECT_EQ(idsOf(first.posts), (QList<qint64>{ids[6], ids[5], ids[4]}));
    EXPECT_EQ(first.next, ids[4]);

    holdNext(kFeedPath);
    const auto loading = start(feed().loadMore());
    waitHeld(1);
    EXPECT_TRUE(feedState().value().loadingMore);
    finish(start(feed().loadMore()));
    EXPECT_EQ(requestsOn(kFeedPath, u"GET"_s), 2) << "a second call while a page loads sends nothing";
    time->advance(1s);
    finish(loading);
    EXPECT_EQ(feedIds(), (QList<qint64>{ids[6], ids[5], ids[4], ids[3], ids[2], ids[1]}));
    EXPECT_FALSE(feedState().value().loadingMore);

    backend.failNext(Fault::failing(kFeedPath, 500, u"BOOM"_s));
    LogCapture log;
    finish(start(feed().loadMore()));
    EXPECT_TRUE(feedState().value().loadMoreFailed);
    EXPECT_TRUE(log.contains(u"feed: next page failed (ApiError)"_s));
    finish(start(feed().loadMore()));
    EXPECT_EQ(requestsOn(kFeedPath, u"GET"_s), 3) << "a failed page is tried again only when forced";
    // Forcing clears the failure and asks for the same page again, which brings the one post left:
    // 6 + 1 = 7.
    finish(start(feed().loadMore(true)));
    EXPECT_EQ(feedIds().size(), 7);
    EXPECT_FALSE(feedState().value().loadMoreFailed);
    EXPECT_FALSE(feedState().value().next.has_value());
    finish(start(feed().loadMore(true)));
    EXPECT_EQ(requestsOn(kFeedPath, u"GET"_s), 4) << "the last page has no cursor to follow";
}

// The held page was asked for below ids[2]. Appended to the refreshed list of newest, ids[4] and
// ids[3], it would add ids[1] and ids[0] and leave a gap where ids[2] belongs, so a refresh has to
// void it.
TEST_F(PostListsTest, ARefreshDropsAPendingPageAndALikeMadeMeanwhileSurvivesAPage) {
    const QList<qint64> ids = addPosts(bo.id, 5);
    const Subscription watching = app->watch(kHomeFeed);
    loadFeed();
    const int generation = feed().generation();

    holdNext(kFeedPath);
    const auto dropped = start(feed().loadMore());
    waitHeld(1);
    const qint64 newest = addPost(bo.id, u"Newest"_s);
    finish(start(feed().refresh()));
    EXPECT_EQ(feed().generation(), generation + 1);
    time->advance(1s);
    finish(dropped);
    EXPECT_EQ(feedIds(), (QList<qint64>{newest, ids[4], ids[3]}));
    // A flag left set by the dropped page would make the loadMore below count as a second call and
    // send nothing.
    EXPECT_FALSE(feedState().value().loadingMore);
    EXPECT_EQ(feedState().value().next, ids[3]);

    // The page is appended to the list of the moment it arrives.
    holdNext(kFeedPath);
    const auto next = start(feed().loadMore());
    waitHeld(1);
    const std::shared_ptr<PostSync> sync = container().read(postSyncProvider);
    // The like changes row 0 while the page is held. Merging the page into a list captured when
    // loadMore began would bring the unliked copy back.
    finish(start(sync->setLiked(feedState().value().posts.at(0), true)));
    time->advance(1s);
    finish(next);
    EXPECT_EQ(feedIds(), (QList<qint64>{newest, ids[4], ids[3], ids[2], ids[1], ids[0]}));
    EXPECT_TRUE(feedState().value().posts.at(0).likedByMe);
    EXPECT_EQ(feedState().value().posts.at(0).likeCount, 1);
}

TEST_F(PostListsTest, AListHoldsEachPostOnceTheFirstCopyWinning) {
    QJsonObject copy = postJson(3, bo.id);
    copy.insert(u"text"_s, u"second copy"_s);
    // Queued before the watch, because watching sends the first request. The cursor 2 is what lets
    // loadMore ask for another page below.
    backend.failNext(Fault::answering(kFeedPath, 200, QJsonDocument(pageJson({postJson(3, bo.id), copy, postJson(2, bo.id)}, 2))));
    const Subscription watching = app->watch(kHomeFeed);
    loadFeed();
    EXPECT_EQ(feedIds(), (QList<qint64>{3, 2}));
    EXPECT_EQ(feedState().value().posts.at(0).text, u"Post 3"_s);

    copy = postJson(1, bo.id);
    copy.insert(u"text"_s, u"second copy"_s);
    // Post 2 is already listed and post 1 comes twice, so of these four rows only 1 and 0 are new.
    // The null cursor ends the list.
    backend.failNext(Fault::answering(
        kFeedPath, 200, QJsonDocument(pageJson({postJson(2, bo.id), postJson(1, bo.id), copy, postJson(0, bo.id)}, QJsonValue()))));
    finish(start(feed().loadMore()));
    EXPECT_EQ(feedIds(), (QList<qint64>{3, 2, 1, 0})) << "listed posts and repeats within a page are not added";
    EXPECT_EQ(feedState().value().posts.at(2).text, u"Post 1"_s);
}

// The delays decide how the answers cross. Both loads are held at the same clock time, the older
// for 2 s and the newer for 1 s, so the older answer comes last and must still lose.
TEST_F(PostListsTest, OfTwoLoadsOfTheFirstPageTheOneStartedLaterWinsHoweverTheAnswersCross) {
    // The first load answers after the refresh that started after it.
    holdNextAnswering(kFeedPath, pageJson({postJson(1, bo.id)}, QJsonValue()), 2s);
    const Subscription watching = app->watch(kHomeFeed);
    waitHeld(1);
    holdNextAnswering(kFeedPath, pageJson({postJson(2, bo.id)}, QJsonValue()), 1s);
    const auto refresh = start(feed().refresh());
    waitHeld(2);
    time->advance(1s);
    finish(refresh);
    EXPECT_EQ(feedIds(), QList<qint64>{2});
    time->advance(1s);
    // The first load's own outcome: the newer list, not its older answer.
    EXPECT_EQ(idsOf(runTask(container().readFuture(kHomeFeed)).posts), QList<qint64>{2});
    EXPECT_EQ(feedIds(), QList<qint64>{2});
    EXPECT_FALSE(feedState().hasError());

    // Two refreshes whose answers cross.
    holdNextAnswering(kFeedPath, pageJson({postJson(10, bo.id)}, QJsonValue()), 2s);
    const auto earlier = start(feed().refresh());
    waitHeld(1);
    holdNextAnswering(kFeedPath, pageJson({postJson(20, bo.id)}, QJsonValue()), 1s);
    const auto later = start(feed().refresh());
    waitHeld(2);
    time->advance(2s);
    finish(later);
    finish(earlier);
    EXPECT_EQ(feedIds(), QList<qint64>{20});
}

// Newest first, the posts run Bo, me, Bo, then me, Bo, me, then Bo, me. Hiding Bo clears him from
// the loaded feed and from his own list at once, while saved rows already loaded stay; pages that
// come later are filtered in all three lists.
TEST_F(PostListsTest, HiddenAuthorsAreLeftOutOfLaterPagesOfEveryListUntilAnotherUserSignsIn) {
    // Alternating authors, each post saved: every list has Bo's posts on each page.
    QList<qint64> bosPosts;
    for (int i = 0; i < 4; ++i) {
        const qint64 mine = addPost(me.id, u"Mine %1"_s.arg(i));
        const qint64 bos = addPost(bo.id, u"Bo's %1"_s.arg(i));
        bosPosts << bos;
        backend.posts().save(mine, me.id);
        backend.posts().save(bos, me.id);
    }
    const auto bosList = postsPageProvider(bo.id);
    const Subscription watchingFeed = app->watch(kHomeFeed);
    const Subscription watchingBo = app->watch(bosList);
    const Subscription watchingSaved = app->watch(savedPostsProvider);
    loadFeed();
    runTask(container().readFuture(bosList));
    runTask(container().readFuture(savedPostsProvider));

    container().read(postSyncProvider)->hideAuthor(bo.id);
    const auto authorsOf = [](const PostList& posts) {
        QSet<qint64> authors;
        for (const Post& post : posts.items()) {
            authors.insert(post.author.id);
        }
        return authors;
    };
    EXPECT_EQ(authorsOf(feedState().value().posts), QSet<qint64>{me.id});
    EXPECT_TRUE(container().read(bosList).value().posts.isEmpty());
    const qsizetype savedBefore = container().read(savedPostsProvider).value().posts.size();
    EXPECT_TRUE(authorsOf(container().read(savedPostsProvider).value().posts).contains(bo.id)) << "the saved posts keep them";

    // Goes by the cursor and not by the rows added, since filtering can shrink a page. My posts in
    // the feed grow from 1 to 3 to 4.
    while (feedState().value().next) {
        finish(start(feed().loadMore()));
    }
    while (container().read(savedPostsProvider).value().next) {
        finish(start(container().read(savedPostsProvider.notifier()).loadMore()));
    }
    finish(start(container().read(bosList.notifier()).loadMore()));
    EXPECT_EQ(feedState().value().posts.size(), 4);
    EXPECT_EQ(authorsOf(feedState().value().posts), QSet<qint64>{me.id});
    EXPECT_TRUE(container().read(bosList).value().posts.isEmpty());
    const PostList saved = container().read(savedPostsProvider).value().posts;
    ASSERT_EQ(saved.size(), savedBefore + 3);
    for (qsizetype row = savedBefore; row < saved.size(); ++row) {
        EXPECT_EQ(saved.at(row).author.id, me.id) << "later saved pages hold only my posts";
    }
    finish(start(feed().refresh()));
    EXPECT_EQ(authorsOf(feedState().value().posts), QSet<qint64>{me.id}) << "a reloaded list leaves them out too";

    container().read(postSyncProvider)->unhideAuthor(bo.id);
    finish(start(feed().refresh()));
    EXPECT_TRUE(authorsOf(feedState().value().posts).contains(bo.id));

    // Hidden once more, so that the empty set below comes from the change of user and not from the
    // unhide above.
    container().read(postSyncProvider)->hideAuthor(bo.id);
    app->setSession(signedInAs(cy.id, u"Cy"_s));
    EXPECT_TRUE(container().read(hiddenPostAuthorsProvider).isEmpty());
}

// A reload that fails on the network keeps the post already shown, since it says nothing about the
// post itself. A POST_NOT_FOUND answer does, and replaces the value with an error.
TEST_F(PostListsTest, AReloadedPostStaysOnANetworkErrorAndShowsGoneOnceTheServerLostIt) {
    const qint64 bos = addPost(bo.id, u"Bo's"_s);
    const auto post = postProvider(bos);
    const Subscription watching = app->watch(post);
    runTask(container().readFuture(post));

    // Every attempt of the GET and of its retries is dropped (more faults than attempts:
    // the network stack may send a dropped GET once more on its own).
    backend.failNext(Fault::dropping(u"/v1/posts/%1"_s.arg(bos), 10));
    finishMovingTime(start(container().read(post.notifier()).reload()));
    EXPECT_GE(requestsOn(u"/v1/posts/%1"_s.arg(bos), u"GET"_s), 4) << "the reload and its two retries";
    // Ten faults outnumber the attempts, and those left over would also drop the reload that
    // follows the delete.
    backend.clearFaults();
    EXPECT_FALSE(container().read(post).hasError());
    EXPECT_EQ(container().read(post).value().id, bos);

    const auto bosApp = signIn(bo);
    runTask(PostsApi(bosApp->client).deletePost(bos));
    finish(start(container().read(post.notifier()).reload()));
    const AsyncValue<Post>& gone = container().read(post);
    ASSERT_TRUE(gone.hasError());
    // The state holds its error as an exception pointer, so it is rethrown to reach the ApiError.
    // The ASSERT above has to come first, because rethrowing a null pointer is undefined.
    try {
        std::rethrow_exception(gone.error());
    } catch (const ApiError& error) {
        EXPECT_EQ(error.toString(), postNotFoundError().toString());
    }
}

// Before the first page there is no list to map. The callback returns an empty list, so a stray
// call could also show in the size checked at the end.
TEST_F(PostListsTest, MapPostsDoesNothingWhileTheFirstPageLoads) {
    addPosts(bo.id, 2);
    holdNext(kFeedPath);
    const Subscription watching = app->watch(kHomeFeed);
    waitHeld(1);
    bool called = false;
    feed().mapPosts([&called](PostList) {
        called = true;
        return PostList();
    });
    EXPECT_FALSE(called);
    EXPECT_TRUE(feedState().isLoading());
    time->advance(1s);
    EXPECT_EQ(runTask(container().readFuture(kHomeFeed)).posts.size(), 2);
}

} // namespace
} // namespace ravolin::test
