// The post media viewer's counter and refreshes, and the profile grid's media tile.
#include "core/async/run_task.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/image_viewer_screen.h"
#include "features/feed/ui/post_media_tile.h"
#include "features/media/media_image_view.h"

#include <QLabel>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

PostMedia video(const QString& id, const QString& url) {
    PostMedia medium = samplePhoto(id);
    medium.kind = PostMediaKind::video;
    medium.image.url = url;
    medium.durationMs = 65'000;
    return medium;
}

// The viewer on items, whose video pages are plain widgets that keep their refresh
// operation; refreshItems answers the lists the test gives.
struct ViewerRig {
    explicit ViewerRig(QList<PostMedia> items, int start) {
        viewer = std::make_unique<ImageViewerScreen>(
            std::move(items), start, [this]() -> QCoro::Task<std::optional<QList<PostMedia>>> {
                ++refreshes;
                co_return fresh;
            },
            std::make_shared<ScriptedImagesStub>(),
            [this](const QString& url, VideoView::Refresh refresh, QWidget* parent) -> QWidget* {
                videoUrls << url;
                videoRefresh = std::move(refresh);
                return new QWidget(parent);
            });
    }

    // Pictures that never come: the viewer's photos are not what these tests look at.
    struct ScriptedImagesStub final : CachedImageLoader {
        QCoro::Task<QByteArray> fetch(const QUrl&, const QString&) override { co_return QByteArray(); }
    };

    QString counter() const { return viewer->findChild<QLabel*>(u"imageCounter"_s)->text(); }

    std::unique_ptr<ImageViewerScreen> viewer;
    std::optional<QList<PostMedia>> fresh;
    int refreshes = 0;
    QStringList videoUrls;
    VideoView::Refresh videoRefresh;
};

TEST(ImageViewerScreen, TheCounterShowsThePositionOfTheTotalFromTheLastIndexOn) {
    const QList<PostMedia> items{samplePhoto(u"a"_s), samplePhoto(u"b"_s), samplePhoto(u"c"_s)};
    ViewerRig rig(items, 2);
    EXPECT_EQ(rig.counter(), u"3 / 3"_s);
    EXPECT_EQ(rig.viewer->findChildren<MediaImageView*>(u"large-c"_s).size(), 1);
    rig.viewer->goTo(1);
    EXPECT_EQ(rig.counter(), u"2 / 3"_s);
    // Past the end it stays, and a start beyond the items opens at the last.
    rig.viewer->goTo(3);
    EXPECT_EQ(rig.counter(), u"2 / 3"_s);
    EXPECT_EQ(ViewerRig(items, 9).counter(), u"3 / 3"_s);
}

TEST(ImageViewerScreen, AVideoThatFailsTakesItsFreshAddressAndOnlyAListOfTheSameLengthReplacesTheItems) {
    ViewerRig rig({samplePhoto(u"a"_s), video(u"v"_s, u"http://old/v"_s)}, 1);
    ASSERT_EQ(rig.videoUrls, QStringList{u"http://old/v"_s});
    ASSERT_TRUE(rig.viewer->findChild<QWidget*>(u"video-v"_s));

    // A fresh list of another length: its address is taken, the items stay.
    rig.fresh = QList<PostMedia>{video(u"v"_s, u"http://new/v"_s)};
    EXPECT_EQ(runTask(rig.videoRefresh()), u"http://new/v"_s);
    EXPECT_EQ(rig.viewer->items().at(1).image.url, u"http://old/v"_s);

    rig.fresh = QList<PostMedia>{samplePhoto(u"a"_s), video(u"v"_s, u"http://newer/v"_s)};
    EXPECT_EQ(runTask(rig.videoRefresh()), u"http://newer/v"_s);
    EXPECT_EQ(rig.viewer->items().at(1).image.url, u"http://newer/v"_s);

    // A list without the video, or none at all: no address.
    rig.fresh = QList<PostMedia>{samplePhoto(u"a"_s), samplePhoto(u"x"_s)};
    EXPECT_EQ(runTask(rig.videoRefresh()), std::nullopt);
    rig.fresh.reset();
    EXPECT_EQ(runTask(rig.videoRefresh()), std::nullopt);
    EXPECT_EQ(rig.refreshes, 4);
}

class ProfileMediaTileTest : public FeedUiFixture {};

TEST_F(ProfileMediaTileTest, ATileIsNamedByPostAndIndexLabelledByPositionAndOpensTheViewerThere) {
    Post post = samplePost(44, bo.id);
    post.images = {samplePhoto(u"p"_s), video(u"v"_s, u"http://127.0.0.1:1/v"_s)};
    struct Case {
        bool mongolian;
        QString label;
    };
    for (const Case& c : {Case{false, u"Video 5 of 12"_s}, Case{true, u"12 файлын 5-р видео"_s}}) {
        openWindow(PeopleLook{.mongolian = c.mongolian});
        place(new ProfileMediaTile(providers(), post, 0, 4, 12, window->root()));
        auto* tile = place(new ProfileMediaTile(providers(), post, 1, 5, 12, window->root()));
        EXPECT_EQ(tile->objectName(), u"profileMedia-44-1"_s);
        EXPECT_EQ(tile->accessibleName(), c.label);
        EXPECT_TRUE(tile->findChild<QWidget*>(u"duration-v"_s));
    }
    // Links good for years: the viewer opens without waiting for the server.
    ASSERT_TRUE(click(u"profileMedia-44-0"_s));
    auto* viewer = window->root()->window()->findChild<ImageViewerScreen*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->currentIndex(), 0);
    EXPECT_EQ(viewer->findChild<QLabel*>(u"imageCounter"_s)->text(), u"1 / 2"_s);
}

} // namespace
} // namespace ravolin::test
