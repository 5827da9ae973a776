// Two friends, each in the whole app of their own on one test backend: I publish two
// photos through the composer; Bo's feed shows the post, Bo likes it on the card,
// comments on its page and opens a photo; my card counts both once a tap on the feed's
// tab has reloaded it.
#include "app/router/app_router.h"
#include "core/ui/themed_text.h"
#include "e2e/app_under_test.h"
#include "features/feed/ui/compose_post_screen.h"
#include "features/feed/ui/feed_tab_screen.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/image_viewer_screen.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/painted_text.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_media_gallery.h"
#include "features/feed/ui/post_media_tile.h"
#include "features/media/media_fixtures.h"
#include "features/media/media_image_view.h"
#include "people/people_area.h"
#include "posts/posts_area.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

const QString kPassword = u"harbour7light"_s;
// The feed's place in the home's tabs.
const QString kFeedTab = u"navItem-1"_s;

// Both apps talk to the same backend and run on the same fake clock, so what one user does can be
// read by the other without a real server or real waiting.
class FeedScreensEndToEnd : public ::testing::Test {
protected:
    FeedScreensEndToEnd() { backend.start(); }

    testbackend::SeededUser add(const QString& name) {
        return backend.addSignInUser({name.toLower() + u"@example.test"_s, kPassword, name});
    }

    // The app borrows the fixture's backend by pointer and must not outlive it; the test keeps its
    // apps in locals, which are destroyed before the fixture's members. A failed sign-in is
    // reported, but the app is still returned.
    std::unique_ptr<AppUnderTest> signIn(const testbackend::SeededUser& user, std::vector<Override> overrides = {}) {
        AppUnderTest::Options options;
        options.size = QSize(900, 1400);
        options.sharedBackend = &backend;
        options.sharedTime = time;
        options.ownChatFolders = true;
        options.overrides = std::move(overrides);
        auto app = std::make_unique<AppUnderTest>(std::move(options));
        EXPECT_TRUE(app->signIn(user.email, kPassword));
        return app;
    }

    // The location can change before the screen is on show, so the widget is waited for
    // separately. Returns null if it never appears, which callers check.
    static FeedTabScreen* openFeed(AppUnderTest& app) {
        EXPECT_TRUE(app.click(kFeedTab));
        EXPECT_TRUE(app.waitForLocation(u"/home/feed"_s));
        FeedTabScreen* feed = nullptr;
        app.waitFor([&] { return (feed = qobject_cast<FeedTabScreen*>(app.shown(u"FeedTabScreen"_s))) != nullptr; });
        return feed;
    }

    // The card of postId in feed, once the list made it.
    static PostCard* cardIn(AppUnderTest& app, FeedTabScreen* feed, qint64 postId) {
        PostCard* card = nullptr;
        // Rows are looked up by the post's id written as a decimal string. The result is null
        // until the list has made that row, and stays null if the wait runs out.
        app.waitFor([&] { return (card = static_cast<PostCard*>(feed->list()->widgetFor(QString::number(postId)))) != nullptr; });
        return card;
    }

    // The card must not be null and must contain a PaintedText with this name, since the child is
    // used straight away.
    static QString textOf(PostCard* card, const QString& key) { return card->findChild<PaintedText*>(key)->text(); }

    static void clickOn(AppUnderTest& app, QWidget* target) {
        // Clicks the middle of a given widget instead of looking one up by key, so the click lands
        // on a part of one particular card.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        app.settle();
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    // Must stay below time: members are initialised in the order they are declared, and the
    // backend's options copy that pointer.
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
};

TEST_F(FeedScreensEndToEnd, APhotoPostIsPublishedSeenLikedCommentedCountedAndViewed) {
    const testbackend::SeededUser me = add(u"Me"_s);
    const testbackend::SeededUser bo = add(u"Bo"_s);
    // The composer shares with friends unless told otherwise, so the two are made friends before
    // anything is posted.
    backend.people().befriend(me.id, bo.id);
    QTemporaryDir folder;
    const auto picker = std::make_shared<PickedPhotos>();
    for (int i = 0; i < 2; ++i) {
        const QString path = folder.filePath(u"photo-%1.jpg"_s.arg(i));
        ASSERT_TRUE(writeFile(path, encodedJpeg(QSize(800, 600))));
        picker->paths << path;
    }

    // I write the post.
    const std::unique_ptr<AppUnderTest> mine =
        signIn(me, {postPhotoPickerProvider.overrideWithValue(std::static_pointer_cast<PostPhotoPicker>(picker))});
    FeedTabScreen* myFeed = openFeed(*mine);
    ASSERT_NE(myFeed, nullptr);
    // Starting from an empty feed means the single post found later can only be the one published
    // here.
    ASSERT_TRUE(mine->waitFor([&] { return mine->shown(u"feedEmpty"_s) != nullptr; }));
    ASSERT_TRUE(mine->click(u"writePost"_s));
    ASSERT_TRUE(mine->waitForLocation(u"/home/feed/compose"_s));
    ASSERT_TRUE(mine->waitFor([&] { return mine->shown<QPlainTextEdit>(u"postText"_s) != nullptr; }));
    mine->shown<QPlainTextEdit>(u"postText"_s)->setPlainText(u"  Two from the lake  "_s);
    ASSERT_TRUE(mine->click(u"addPhotos"_s));
    // The counter's label is looked up before its text is read, as it may not be there on the
    // first tries.
    ASSERT_TRUE(mine->waitFor([&] { return mine->shown(u"photoCount"_s) && mine->shown<ThemedText>(u"photoCount"_s)->text() == u"2/10"_s; }));
    ASSERT_TRUE(mine->click(u"publish"_s));
    ASSERT_TRUE(mine->waitForLocation(u"/home/feed"_s));
    // No reload is asked for here: the author's feed must take in the new post after the composer
    // closes.
    ASSERT_TRUE(mine->waitFor([&] { return myFeed->model()->list().size() == 1; }));
    const Post published = myFeed->model()->list().at(0);
    EXPECT_EQ(published.text, u"Two from the lake"_s);
    ASSERT_EQ(published.images.size(), 2);

    // Bo sees it, likes it on the card and comments on its page.
    const std::unique_ptr<AppUnderTest> bos = signIn(bo);
    // Bo signs in after the post was published, so the first load of this feed already brings it.
    FeedTabScreen* boFeed = openFeed(*bos);
    ASSERT_NE(boFeed, nullptr);
    PostCard* boCard = cardIn(*bos, boFeed, published.id);
    ASSERT_NE(boCard, nullptr);
    EXPECT_EQ(boCard->post()->text, u"Two from the lake"_s);
    // Two photos sit side by side in two columns, at tiles 0 and 1, so there is no tile 2.
    EXPECT_EQ(boCard->gallery()->columns(), 2);
    EXPECT_EQ(boCard->gallery()->tile(2), nullptr);
    clickOn(*bos, boCard->findChild<QWidget*>(u"like"_s));
    // Asks the backend's own record, so the like is known to have arrived and not just been
    // painted on the card.
    ASSERT_TRUE(bos->waitFor([&] { return backend.posts().isLiked(published.id, bo.id); }));
    EXPECT_EQ(textOf(boCard, u"likeCount"_s), u"1 like"_s);

    clickOn(*bos, boCard->findChild<QWidget*>(u"commentButton"_s));
    ASSERT_TRUE(bos->waitForLocation(u"/home/feed/post?id=%1"_s.arg(published.id)));
    ASSERT_TRUE(bos->waitFor([&] { return bos->shown<QPlainTextEdit>(u"commentText"_s) != nullptr; }));
    bos->shown<QPlainTextEdit>(u"commentText"_s)->setPlainText(u"Lovely light"_s);
    // The click is tried again until it is accepted, then stops, so the comment is sent once.
    ASSERT_TRUE(bos->waitFor([&] { return bos->click(u"sendComment"_s); }));
    // The pattern wants digits after the hyphen, so only single comments match, not commentList or
    // commentText.
    ASSERT_TRUE(bos->waitFor([&] { return bos->shown(u"commentList"_s) && !bos->window().findChildren<QWidget*>(QRegularExpression(u"^comment-\\d+$"_s)).isEmpty(); }));
    // Goes back to the same card without reloading the feed; its count must have changed because
    // of what happened on the post's page.
    EXPECT_TRUE(bos->router().pop());
    ASSERT_TRUE(bos->waitForLocation(u"/home/feed"_s));
    ASSERT_TRUE(bos->waitFor([&] { return textOf(boCard, u"commentCount"_s) == u"1 comment"_s; }))
        << "the feed's card follows the page";

    // My card counts both once a tap on the feed's tab reloads my feed.
    PostCard* myCard = cardIn(*mine, myFeed, published.id);
    ASSERT_NE(myCard, nullptr);
    // Still 0 although the backend has the like: my feed was loaded earlier and has not been asked
    // for again.
    EXPECT_EQ(textOf(myCard, u"likeCount"_s), u"0 likes"_s);
    // The feed is already open, so this tap reloads it instead of changing tabs.
    ASSERT_TRUE(mine->click(kFeedTab));
    // The card is fetched again on every try, because a reload may replace the row's widget; the
    // old pointer is renewed below for the same reason.
    ASSERT_TRUE(mine->waitFor([&] { return textOf(cardIn(*mine, myFeed, published.id), u"likeCount"_s) == u"1 like"_s; }));
    myCard = cardIn(*mine, myFeed, published.id);
    EXPECT_EQ(textOf(myCard, u"commentCount"_s), u"1 comment"_s);
    EXPECT_EQ(myCard->findChild<ThemedText*>(u"likers"_s)->text(), u"Bo"_s);

    // Bo opens the second photo full screen.
    clickOn(*bos, boCard->gallery()->tile(1));
    ImageViewerScreen* viewer = nullptr;
    // Searches from the top-level window, so the viewer is found even when it lies outside the
    // app's own widget.
    ASSERT_TRUE(bos->waitFor([&] { return (viewer = bos->window().window()->findChild<ImageViewerScreen*>()) != nullptr; }));
    EXPECT_EQ(viewer->findChild<QLabel*>(u"imageCounter"_s)->text(), u"2 / 2"_s);
    ASSERT_TRUE(bos->waitFor([&] {
        // The full-size view is named after the image's id and may be created late, so it is
        // checked for null before its phase is read.
        auto* large = viewer->findChild<MediaImageView*>(u"large-"_s + published.images.at(1).image.id);
        return large && large->phase() == MediaImageView::Phase::shown;
    }));
    // Closes the viewer while Bo's app, from which it was opened, is still alive.
    delete viewer;
}

} // namespace
} // namespace ravolin::test
