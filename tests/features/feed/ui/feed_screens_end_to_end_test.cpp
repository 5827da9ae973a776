// Two friends, each with the feed's screens in a window of their own against the test
// backend: I publish two photos through the composer; Bo's feed shows the post, Bo likes
// it on the card, comments on its page and opens a photo; my card counts both after a
// refresh.
#include "features/chat/ui/device_capabilities.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/ui/compose_post_screen.h"
#include "features/feed/ui/feed_tab_screen.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/image_viewer_screen.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/painted_text.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_media_gallery.h"
#include "features/feed/ui/post_media_tile.h"
#include "features/feed/ui/post_screen.h"
#include "features/media/media_fixtures.h"
#include "features/media/media_image_view.h"
#include "core/ui/themed_text.h"
#include "features/media/media_pickers.h"
#include "posts/posts_area.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

class FeedScreensEndToEnd : public FeedUiFixture {
protected:
    std::unique_ptr<PeopleWindow> openAppOf(const testbackend::SeededUser& user, std::vector<Override> extra = {}) {
        std::vector<Override> overrides = appOverrides(user);
        // As on the desktop: photos from the open dialog, no camera, no video.
        overrides.push_back(deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{false, false, false, false}));
        for (Override& override : extra) {
            overrides.push_back(std::move(override));
        }
        return std::make_unique<PeopleWindow>(std::move(overrides), time, PeopleLook{.size = QSize(600, 1400)});
    }

    bool waitIn(PeopleWindow& in, const std::function<bool()>& condition) {
        return waitUntil([&] {
            in.settle();
            return condition();
        });
    }

    // The card of postId in feed, once the list made it.
    PostCard* cardIn(PeopleWindow& in, FeedTabScreen* feed, qint64 postId) {
        PostCard* card = nullptr;
        waitIn(in, [&] { return (card = static_cast<PostCard*>(feed->list()->widgetFor(QString::number(postId)))) != nullptr; });
        return card;
    }

    static QString textOf(PostCard* card, const QString& key) { return card->findChild<PaintedText*>(key)->text(); }

    static void clickOn(QWidget* target) { QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center()); }
};

TEST_F(FeedScreensEndToEnd, APhotoPostIsPublishedSeenLikedCommentedCountedAndViewed) {
    QTemporaryDir folder;
    const auto picker = std::make_shared<PickedPhotos>();
    for (int i = 0; i < 2; ++i) {
        const QString path = folder.filePath(u"photo-%1.jpg"_s.arg(i));
        ASSERT_TRUE(writeFile(path, encodedJpeg(QSize(800, 600))));
        picker->paths << path;
    }

    // I write the post.
    const std::unique_ptr<PeopleWindow> mine =
        openAppOf(me, {postPhotoPickerProvider.overrideWithValue(std::static_pointer_cast<PostPhotoPicker>(picker))});
    auto* myFeed = new FeedTabScreen(mine->root());
    mine->add(myFeed);
    ASSERT_TRUE(waitIn(*mine, [&] { return mine->find(u"feedEmpty"_s) != nullptr && mine->find(u"feedEmpty"_s)->isVisible(); }));
    auto* compose = new ComposePostScreen(mine->root());
    mine->add(compose);
    mine->find<QPlainTextEdit>(u"postText"_s)->setPlainText(u"  Two from the lake  "_s);
    mine->tap(u"addPhotos"_s);
    ASSERT_TRUE(waitIn(*mine, [&] { return compose->items().size() == 2; }));
    mine->tap(u"publish"_s);
    ASSERT_TRUE(waitIn(*mine, [&] { return mine->navigations.contains(u"pop"_s); }));
    delete compose;
    ASSERT_TRUE(waitIn(*mine, [&] { return myFeed->model()->list().size() == 1; }));
    const Post published = myFeed->model()->list().at(0);
    EXPECT_EQ(published.text, u"Two from the lake"_s);
    ASSERT_EQ(published.images.size(), 2);

    // Bo sees it, likes it on the card and comments on its page.
    const std::unique_ptr<PeopleWindow> bos = openAppOf(bo);
    auto* boFeed = new FeedTabScreen(bos->root());
    bos->add(boFeed);
    PostCard* boCard = cardIn(*bos, boFeed, published.id);
    ASSERT_NE(boCard, nullptr);
    EXPECT_EQ(boCard->post()->text, u"Two from the lake"_s);
    EXPECT_EQ(boCard->gallery()->columns(), 2);
    EXPECT_EQ(boCard->gallery()->tile(2), nullptr);
    clickOn(boCard->findChild<QWidget*>(u"like"_s));
    ASSERT_TRUE(waitIn(*bos, [&] { return backend.posts().isLiked(published.id, bo.id); }));
    EXPECT_EQ(textOf(boCard, u"likeCount"_s), u"1 like"_s);

    clickOn(boCard->findChild<QWidget*>(u"commentButton"_s));
    ASSERT_FALSE(bos->navigations.isEmpty());
    EXPECT_TRUE(bos->navigations.last().startsWith(u"push "_s)) << bos->navigations.last().toStdString();
    EXPECT_TRUE(bos->navigations.last().endsWith(QString::number(published.id))) << bos->navigations.last().toStdString();
    auto* page = new PostScreen(published.id, bos->root());
    bos->add(page);
    ASSERT_TRUE(waitIn(*bos, [&] { return bos->find<QWidget>(u"sendComment"_s) && bos->find<QWidget>(u"sendComment"_s)->isEnabled() == false; }));
    bos->find<QPlainTextEdit>(u"commentText"_s)->setPlainText(u"Lovely light"_s);
    ASSERT_TRUE(waitIn(*bos, [&] { return bos->find<QWidget>(u"sendComment"_s)->isEnabled(); }));
    bos->tap(u"sendComment"_s);
    ASSERT_TRUE(waitIn(*bos, [&] { return requestsOn(u"/v1/posts/%1/comments"_s.arg(published.id), u"POST"_s) == 1; }));
    ASSERT_TRUE(waitIn(*bos, [&] { return textOf(boCard, u"commentCount"_s) == u"1 comment"_s; }))
        << "the feed's card follows the page";
    delete page;

    // My card counts both once my feed reloads.
    EXPECT_EQ(textOf(cardIn(*mine, myFeed, published.id), u"likeCount"_s), u"0 likes"_s);
    runTask(mine->container().read(postsPageProvider(std::nullopt).notifier()).refresh());
    PostCard* myCard = cardIn(*mine, myFeed, published.id);
    ASSERT_TRUE(waitIn(*mine, [&] { return textOf(myCard, u"likeCount"_s) == u"1 like"_s; }));
    EXPECT_EQ(textOf(myCard, u"commentCount"_s), u"1 comment"_s);
    EXPECT_EQ(myCard->findChild<ThemedText*>(u"likers"_s)->text(), u"Bo"_s);

    // Bo opens the second photo full screen.
    clickOn(boCard->gallery()->tile(1));
    ImageViewerScreen* viewer = nullptr;
    ASSERT_TRUE(waitIn(*bos, [&] { return (viewer = bos->root()->window()->findChild<ImageViewerScreen*>()) != nullptr; }));
    EXPECT_EQ(viewer->findChild<QLabel*>(u"imageCounter"_s)->text(), u"2 / 2"_s);
    ASSERT_TRUE(waitIn(*bos, [&] {
        auto* large = viewer->findChild<MediaImageView*>(u"large-"_s + published.images.at(1).image.id);
        return large && large->phase() == MediaImageView::Phase::shown;
    }));
    delete viewer;
}

} // namespace
} // namespace ravolin::test
