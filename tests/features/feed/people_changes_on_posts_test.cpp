// What the people feature's changes do to the post lists: a block takes the person's
// posts out of what is loaded and of later pages, an unblock lets them back with the next
// load; friend actions reload the feed only where it is alive and start the person's list
// over; the backend counts each account's posts and saved posts.
#include "features/chat/data/chat_repository_provider.h"
#include "features/feed/feed_fixture.h"
#include "features/feed/hidden_post_authors.h"
#include "features/feed/post_list_providers.h"
#include "features/people/blocks_controller.h"
#include "features/people/friend_actions.h"
#include "people/people_area.h"
#include "posts/posts_area.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

const auto kHomeFeed = postsPageProvider(std::nullopt);
const QString kFeedPath = u"/v1/feed"_s;

template <typename Page>
QSet<qint64> authorsOf(const AsyncValue<Page>& list) {
    QSet<qint64> authors;
    for (const Post& post : list.value().posts.items()) {
        authors.insert(post.author.id);
    }
    return authors;
}

class PeopleChangesOnPosts : public FeedFixture {
protected:
    PeopleChangesOnPosts() {
        // The people actions without a chat store: what they do to the chats is tested
        // with the chats.
        std::vector<Override> overrides = appOverrides(me);
        overrides.push_back(chatRepositoryProvider.overrideWithValue(std::shared_ptr<ChatRepository>()));
        app->container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    ProviderContainer& container() { return *app->container; }
    template <typename P>
    auto load(const P& provider) {
        return runTask(container().readFuture(provider));
    }
    // Bo's and my posts, alternating, newest last; Bo's second one saved by me.
    void addPosts() {
        for (int i = 0; i < 3; ++i) {
            addPost(me.id, u"Mine %1"_s.arg(i));
            const qint64 bos = addPost(bo.id, u"Bo's %1"_s.arg(i));
            if (i == 1) {
                backend.posts().save(bos, me.id);
            }
        }
    }
    QString bosPostsPath() const { return u"/v1/users/%1/posts"_s.arg(bo.id); }
};

TEST_F(PeopleChangesOnPosts, ABlockTakesThePersonsPostsOutOfTheLoadedListsButNotTheSavedOnesAndAnUnblockWaitsForALoad) {
    addPosts();
    const auto bosList = postsPageProvider(bo.id);
    const Subscription watchingFeed = app->watch(kHomeFeed);
    const Subscription watchingBo = app->watch(bosList);
    const Subscription watchingSaved = app->watch(savedPostsProvider);
    load(kHomeFeed);
    load(bosList);
    load(savedPostsProvider);
    ASSERT_TRUE(authorsOf(container().read(kHomeFeed)).contains(bo.id));

    runTask(container().read(blocksControllerProvider)->block(bo.id, std::nullopt));
    EXPECT_EQ(authorsOf(container().read(kHomeFeed)), QSet<qint64>{me.id});
    EXPECT_TRUE(container().read(bosList).value().posts.isEmpty());
    EXPECT_EQ(authorsOf(container().read(savedPostsProvider)), QSet<qint64>{bo.id}) << "saved posts stay";
    EXPECT_TRUE(container().read(hiddenPostAuthorsProvider).contains(bo.id)) << "later pages leave Bo out";

    runTask(container().read(blocksControllerProvider)->unblock(bo.id, std::nullopt));
    EXPECT_FALSE(container().read(hiddenPostAuthorsProvider).contains(bo.id));
    // Friends again, so that the server shows Bo's posts; they come back only with a load.
    backend.people().befriend(me.id, bo.id);
    EXPECT_EQ(authorsOf(container().read(kHomeFeed)), QSet<qint64>{me.id});
    finish(start(container().read(kHomeFeed.notifier()).refresh()));
    EXPECT_TRUE(authorsOf(container().read(kHomeFeed)).contains(bo.id));
}

TEST_F(PeopleChangesOnPosts, ABlockRefusedByTheServerHidesNothing) {
    addPosts();
    const Subscription watchingFeed = app->watch(kHomeFeed);
    load(kHomeFeed);
    backend.failNext(testbackend::Fault::failing(u"/v1/blocks"_s, 403, u"FORBIDDEN"_s));
    EXPECT_ANY_THROW(runTask(container().read(blocksControllerProvider)->block(bo.id, std::nullopt)));
    EXPECT_TRUE(authorsOf(container().read(kHomeFeed)).contains(bo.id));
    EXPECT_FALSE(container().read(hiddenPostAuthorsProvider).contains(bo.id));
}

TEST_F(PeopleChangesOnPosts, AFriendActionReloadsTheFeedOnlyWhileItIsAliveAndStartsThePersonsListOver) {
    addPosts();
    // No feed: an unfriend loads none.
    runTask(container().read(friendActionsProvider)->unfriend(bo.id));
    EXPECT_EQ(requestsOn(kFeedPath, u"GET"_s), 0);
    EXPECT_FALSE(container().exists(kHomeFeed));

    backend.people().befriend(me.id, bo.id);
    const auto bosList = postsPageProvider(bo.id);
    const Subscription watchingFeed = app->watch(kHomeFeed);
    const Subscription watchingBo = app->watch(bosList);
    load(kHomeFeed);
    load(bosList);
    ASSERT_TRUE(authorsOf(container().read(kHomeFeed)).contains(bo.id));
    const int bosLoads = requestsOn(bosPostsPath(), u"GET"_s);

    runTask(container().read(friendActionsProvider)->unfriend(bo.id));
    waitFor([&] { return requestsOn(kFeedPath, u"GET"_s) == 2 && requestsOn(bosPostsPath(), u"GET"_s) == bosLoads + 1; });
    waitFor([&] { return !container().read(kHomeFeed).isLoading() && !container().read(bosList).isLoading(); });
    EXPECT_EQ(authorsOf(container().read(kHomeFeed)), QSet<qint64>{me.id});
    EXPECT_TRUE(container().read(bosList).value().posts.isEmpty()) << "no longer friends: Bo's posts are not mine to see";
}

TEST_F(PeopleChangesOnPosts, RefreshingAUserReloadsTheirListWhereItIsLoadedAndCreatesNone) {
    addPosts();
    const auto bosList = postsPageProvider(bo.id);
    container().read(friendActionsProvider)->refreshUser(bo.id);
    EXPECT_FALSE(container().exists(bosList));

    const Subscription watchingBo = app->watch(bosList);
    const PostsPage before = load(bosList);
    const qint64 newer = addPost(bo.id, u"Bo's newest"_s);
    container().read(friendActionsProvider)->refreshUser(bo.id);
    waitFor([&] {
        const AsyncValue<PostsPage>& list = container().read(bosList);
        return list.hasValue() && !list.value().posts.isEmpty() && list.value().posts.at(0).id == newer;
    });
    EXPECT_EQ(requestsOn(bosPostsPath(), u"GET"_s), 2);
    EXPECT_FALSE(before.posts.isEmpty());
}

TEST_F(PeopleChangesOnPosts, TheAccountAndTheUserRecordCountPostsAndOnlyTheAccountItsVisibleSavedPosts) {
    addPosts();
    addPost(bo.id, u"Bo's own note"_s, u"ONLY_ME"_s);
    const qint64 strangers = addPost(cy.id, u"Cy's"_s);
    backend.posts().save(strangers, me.id);

    const QJsonObject mine = runTask(app->client->get(u"/v1/me"_s)).value(u"stats"_s).toObject();
    EXPECT_EQ(mine.value(u"posts"_s).toInteger(), 3);
    EXPECT_EQ(mine.value(u"saved"_s).toInteger(), 1) << "a stranger's friends-only post is no longer mine to see";

    const QJsonObject bos = runTask(app->client->get(u"/v1/users/%1"_s.arg(bo.id))).value(u"stats"_s).toObject();
    EXPECT_EQ(bos.value(u"posts"_s).toInteger(), 4) << "every post of Bo's counts";
    EXPECT_FALSE(bos.contains(u"saved"_s)) << "what Bo saved is Bo's own";
    const QJsonObject myRecord = runTask(app->client->get(u"/v1/users/%1"_s.arg(me.id))).value(u"stats"_s).toObject();
    EXPECT_EQ(myRecord.value(u"saved"_s).toInteger(), 1);
}

} // namespace
} // namespace ravolin::test
