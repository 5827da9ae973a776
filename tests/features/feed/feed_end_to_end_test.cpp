#include "features/feed/feed_fixture.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "features/media/media_http_client.h"
#include "media/media_area.h"
#include "posts/posts_area.h"

#include <QFile>
#include <QTemporaryDir>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

// The home feed's list.
const auto kHomeFeed = postsPageProvider(std::nullopt);

// Two friends, each in an app of their own: I post, Bo reads, likes and comments.
class FeedEndToEnd : public FeedFixture {
protected:
    // Downloads url with the app's media client: the bytes, or the failure's text form.
    std::variant<QByteArray, QString> download(FeedApp& reader, const QString& url) {
        const QString path = folder.filePath(u"download"_s);
        try {
            runTask(reader.container->read(mediaHttpClientProvider)->download(QUrl(url), path, 1 << 20, CancelToken()));
        } catch (const HttpFailure& failure) {
            return toString(failure.type());
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir folder;
};

TEST_F(FeedEndToEnd, AFriendsPhotoPostIsLikedCommentedRenewedAndHidden) {
    backend.media().setLinkLifetime(120s);
    const Subscription myFeed = app->watch(kHomeFeed);
    runTask(app->container->readFuture(kHomeFeed));

    // I publish two photos, each with its preview.
    const QList<PostMediaIds> photos{{uploadPhoto(*app), uploadPhoto(*app)}, {uploadPhoto(*app), uploadPhoto(*app)}};
    const Post published = runTask(app->container->read(postsApiProvider)
                                       ->createPost(CancelToken(), photos, u"Two photos"_s, PostVisibility::friends));
    app->container->read(postSyncProvider)->addPublished(published);
    EXPECT_EQ(app->container->read(kHomeFeed).value().posts.at(0).id, published.id);

    // Bo's feed lists it.
    const auto bos = signIn(bo);
    const Subscription bosFeed = bos->watch(kHomeFeed);
    const PostsPage feed = runTask(bos->container->readFuture(kHomeFeed));
    ASSERT_FALSE(feed.posts.isEmpty());
    const Post seen = feed.posts.at(0);
    EXPECT_EQ(seen.id, published.id);
    EXPECT_EQ(seen.author.displayNameOrEmpty(), u"Me"_s);
    ASSERT_EQ(seen.images.size(), 2);
    EXPECT_EQ(seen.images[1].image.id, photos[1].imageId);
    const auto inBosFeed = [&] { return *bos->container->read(kHomeFeed).value().posts.find(published.id); };

    // Seven quick taps while the first request waits: one request on the wire, the last
    // choice (a like) kept by the server.
    const QString likePath = u"/v1/posts/%1/like"_s.arg(published.id);
    backend.failNext(Fault::delayed(likePath, 1s));
    const std::shared_ptr<PostSync> bosSync = bos->container->read(postSyncProvider);
    const auto first = start(bosSync->setLiked(inBosFeed(), true));
    waitFor([&] { return backend.heldAnswers() == 1; });
    bool liked = true;
    for (int tap = 1; tap < 7; ++tap) {
        liked = !liked;
        finish(start(bosSync->setLiked(inBosFeed(), liked)));
        EXPECT_EQ(backend.heldAnswers(), 1);
    }
    time->advance(1s);
    finish(first);
    EXPECT_EQ(backend.received(likePath).size(), 1);
    EXPECT_TRUE(backend.posts().isLiked(published.id, bo.id));
    EXPECT_TRUE(inBosFeed().likedByMe);

    // Bo comments; the card's preview follows.
    const std::shared_ptr<PostsApi> bosApi = bos->container->read(postsApiProvider);
    runTask(bosApi->createComment(published.id, u"Lovely"_s, std::nullopt));
    bosSync->applyComments(inBosFeed(), runTask(bosApi->comments(published.id)));
    EXPECT_EQ(inBosFeed().commentCount, 1);

    // My post page shows both.
    const Subscription page = app->watch(postProvider(published.id));
    const Post mine = runTask(app->container->readFuture(postProvider(published.id)));
    EXPECT_EQ(mine.likeCount, 1);
    EXPECT_EQ(mine.commentCount, 1);
    ASSERT_EQ(mine.likers.size(), 1);
    EXPECT_EQ(mine.likers[0].displayNameOrEmpty(), u"Bo"_s);
    ASSERT_EQ(mine.comments.size(), 1);
    EXPECT_EQ(mine.comments[0].text, u"Lovely"_s);

    // Once the links expired, fresh ones are fetched before the media open, and they work.
    const QString oldLink = inBosFeed().images[0].image.url;
    time->advance(121s);
    EXPECT_TRUE(std::holds_alternative<QString>(download(*bos, oldLink))) << "an expired link still downloads";
    const Post renewed = finish(start(bosSync->refreshIfExpiring(inBosFeed())));
    ASSERT_EQ(renewed.images.size(), 2);
    EXPECT_NE(renewed.images[0].image.url, oldLink);
    for (const PostMedia& media : renewed.images) {
        for (const QString& url : {media.image.url, media.thumb.url}) {
            const auto bytes = download(*bos, url);
            ASSERT_TRUE(std::holds_alternative<QByteArray>(bytes)) << qPrintable(std::get<QString>(bytes));
            EXPECT_TRUE(std::get<QByteArray>(bytes).startsWith("\xFF\xD8")) << "a JPEG";
        }
    }
    EXPECT_EQ(inBosFeed().images[0].image.url, renewed.images[0].image.url) << "the feed shows the fresh links too";

    // Bo hides me: my posts leave Bo's lists and stay out of later pages.
    const Subscription myList = bos->watch(postsPageProvider(me.id));
    runTask(bos->container->readFuture(postsPageProvider(me.id)));
    addPost(bo.id, u"Bo's own"_s);
    bosSync->hideAuthor(me.id);
    EXPECT_FALSE(bos->container->read(kHomeFeed).value().posts.contains(published.id));
    EXPECT_TRUE(bos->container->read(postsPageProvider(me.id)).value().posts.isEmpty());
    addPost(me.id, u"Later"_s);
    finish(start(bos->container->read(kHomeFeed.notifier()).refresh()));
    finish(start(bos->container->read(postsPageProvider(me.id).notifier()).refresh()));
    for (const Post& post : bos->container->read(kHomeFeed).value().posts.items()) {
        EXPECT_NE(post.author.id, me.id);
    }
    EXPECT_FALSE(bos->container->read(kHomeFeed).value().posts.isEmpty()) << "Bo's own post stays";
    EXPECT_TRUE(bos->container->read(postsPageProvider(me.id)).value().posts.isEmpty());
}

} // namespace
} // namespace ravolin::test
