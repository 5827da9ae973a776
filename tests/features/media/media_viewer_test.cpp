/*
 * Checks the full-screen media viewer, its zoomable picture and the video players. Viewer tests
 * use scripted images, fake players and a queue of fresh lists: when a link fails, the page asks
 * the viewer, which takes the next list and swaps in the new links, and a counter shows how often
 * it asked. The player tests at the end use the real media stack instead, on a broken file and on
 * a clip encoded on the spot. Both kinds wait by polling a condition with a time limit, because
 * loading and playback finish later in the event loop.
 */
#include "fake_video_player.h"
#include "features/chat/ui/attach_ui_host.h"
#include "features/media/media_viewer_screen.h"
#include "features/media/video/media/qt_video_player.h"
#include "features/media/zoomable_image_view.h"
#include "media_fixtures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// The link is built from id and sig, so two items with one id and different sig values are the
// same medium under an old and a fresh link.
ChatMedia media(const QString& id, ChatMediaKind kind, const QString& sig) {
    ChatMedia item;
    item.id = id;
    item.kind = kind;
    item.url = u"https://cdn/"_s + id + u"?sig="_s + sig;
    return item;
}

class MediaViewerTest : public ::testing::Test {
protected:
    MediaViewerScreen* open(QList<ChatMedia> items, int index) {
        auto* viewer = new MediaViewerScreen(
            std::move(items), index,
            [this]() -> QCoro::Task<std::optional<QList<ChatMedia>>> {
                // The call is counted before the script is looked at, so a refresh that brings
                // nothing counts as well. An empty script answers nullopt, meaning that no fresher
                // list could be had.
                ++refreshes;
                if (fresh.isEmpty()) {
                    co_return std::nullopt;
                }
                co_return fresh.takeFirst();
            },
            images, [this](const ChatMedia& video, VideoView::Refresh refresh, QWidget* parent) -> QWidget* {
                // The video page is the real view and just its players are fake, so its own
                // handling of a failed link is under test.
                return new VideoView(video.url, std::move(refresh), fakePlayers(players), nullptr, parent);
            });
        host.add(viewer, 1);
        host.settle();
        return viewer;
    }
    QString counter() { return host.find<QLabel>(u"mediaCounter"_s)->text(); }
    MediaImageView* large(const QString& id) { return host.find<MediaImageView>(u"large-"_s + id); }

    AttachUiHost host{false, false, {480, 640}};
    std::shared_ptr<ScriptedImages> images = std::make_shared<ScriptedImages>();
    std::shared_ptr<FakePlayerLog> players = std::make_shared<FakePlayerLog>();
    QList<QList<ChatMedia>> fresh;
    int refreshes = 0;
};

} // namespace

TEST_F(MediaViewerTest, OpensAtTheGivenIndexAndPagesWithTheKeysAndButtons) {
    images->working = {u"https://cdn/p1?sig=a"_s, u"https://cdn/p2?sig=a"_s, u"https://cdn/p3?sig=a"_s};
    MediaViewerScreen* viewer =
        open({media(u"p1"_s, ChatMediaKind::image, u"a"_s), media(u"p2"_s, ChatMediaKind::image, u"a"_s), media(u"p3"_s, ChatMediaKind::image, u"a"_s)}, 2);
    // The index counts from 0 and the label from 1, so index 2 shows as 3 / 3. On the last page
    // the button for the next one is hidden.
    EXPECT_EQ(counter(), u"3 / 3"_s);
    EXPECT_FALSE(host.find(u"nextMedia"_s)->isVisible());
    QTest::keyClick(viewer, Qt::Key_Left);
    EXPECT_EQ(counter(), u"2 / 3"_s);
    host.tap(u"previousMedia"_s);
    EXPECT_EQ(counter(), u"1 / 3"_s);
    EXPECT_FALSE(host.find(u"previousMedia"_s)->isVisible());
    // The key on the first page must neither wrap round to the last one nor leave the list.
    QTest::keyClick(viewer, Qt::Key_Left);
    EXPECT_EQ(viewer->currentIndex(), 0);
    host.tap(u"nextMedia"_s);
    EXPECT_EQ(counter(), u"2 / 3"_s);
    EXPECT_EQ(host.find<QStackedWidget>(u"mediaPages"_s)->currentIndex(), 1);
    // Photos come from the cache under their media id, whatever the link.
    ASSERT_TRUE(waitUntil([&] { return large(u"p2"_s)->phase() == MediaImageView::Phase::shown; }));
    EXPECT_TRUE(images->asked.contains(u"https://cdn/p2?sig=a as media:p2"_s));
}

TEST_F(MediaViewerTest, APhotoWhoseLinkExpiredIsRefreshedOnceAndLoadsUnderItsNewLink) {
    // Just the new link of p1 loads. p2 fails under both of its links, which the second half of
    // the test relies on.
    images->working = {u"https://cdn/p1?sig=new"_s};
    fresh = {{media(u"p1"_s, ChatMediaKind::image, u"new"_s), media(u"p2"_s, ChatMediaKind::image, u"new"_s)}};
    MediaViewerScreen* viewer = open({media(u"p1"_s, ChatMediaKind::image, u"old"_s), media(u"p2"_s, ChatMediaKind::image, u"old"_s)}, 0);
    // The view is looked up again at each poll, because a new link brings a new page and a kept
    // pointer could refer to the old one.
    ASSERT_TRUE(waitUntil([&] { return large(u"p1"_s) && large(u"p1"_s)->phase() == MediaImageView::Phase::shown; }));
    EXPECT_EQ(viewer->items()[0].url, u"https://cdn/p1?sig=new"_s);
    // One answer renews the whole list, so p2 has its new link before its page is opened.
    EXPECT_EQ(viewer->items()[1].url, u"https://cdn/p2?sig=new"_s);
    EXPECT_NE(host.find(u"page-https://cdn/p1?sig=new"_s), nullptr);
    EXPECT_FALSE(viewer->isRefreshing());
    // p2 failed under the old link too and asked once; its fresh link fails again and
    // asks once more, and nothing fresher comes: the broken mark stays.
    host.tap(u"nextMedia"_s);
    ASSERT_TRUE(waitUntil([&] { return large(u"p2"_s) && large(u"p2"_s)->phase() == MediaImageView::Phase::failed && refreshes >= 2; }));
    host.settle();
    // The first refresh brought the new links and the second, for p2's new link, found the script
    // empty. The count staying at 2 after settling shows that a failing link doesn't ask in a
    // loop.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(MediaViewerTest, EachLinkAsksForAtMostOneRefreshAndAListWithoutTheItemChangesNothing) {
    MediaViewerScreen* viewer = open({media(u"v1"_s, ChatMediaKind::video, u"old"_s), media(u"p9"_s, ChatMediaKind::image, u"old"_s)}, 0);
    // No image or player link is set up to work and no list is queued, so the first requests end
    // without a new link.
    ASSERT_TRUE(waitUntil([&] { return refreshes >= 1 && !viewer->isRefreshing(); }));
    host.settle();
    // The count is taken once things have settled, so the comparison below sees just what
    // refreshItem adds.
    const int before = refreshes;
    fresh = {{media(u"other"_s, ChatMediaKind::image, u"x"_s)}};
    // p9 failed under its old link and asked already: the same link never asks again.
    EXPECT_FALSE(runTask(viewer->refreshItem(u"p9"_s)).has_value());
    EXPECT_EQ(refreshes, before);
    // An id that isn't in the viewer's list gives nothing instead of failing.
    EXPECT_FALSE(runTask(viewer->refreshItem(u"unknown"_s)).has_value());
    EXPECT_EQ(viewer->items()[1].url, u"https://cdn/p9?sig=old"_s);
}

TEST_F(MediaViewerTest, AVideoPageAsksTheViewerForItsFreshLink) {
    // The fake player opens the new link alone. The video page therefore has to fail on the old
    // one, ask the viewer and start again with the link it gets back.
    players->opening = {u"https://cdn/v1?sig=new"_s};
    fresh = {{media(u"v1"_s, ChatMediaKind::video, u"new"_s)}};
    open({media(u"v1"_s, ChatMediaKind::video, u"old"_s)}, 0);
    auto* video = host.find<VideoView>(u"video-v1"_s);
    ASSERT_NE(video, nullptr);
    // The player is fetched anew at each poll, since it may be null and the view needs another one
    // for the new link.
    ASSERT_TRUE(waitUntil([&] { return video->player() && video->player()->isInitialized(); }));
    EXPECT_EQ(video->currentUrl(), u"https://cdn/v1?sig=new"_s);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(counter(), u"1 / 1"_s);
}

TEST(ZoomableImageView, ZoomsWithinItsLimitsAboutThePointerAndResetsOnDoubleClick) {
    AttachUiHost host;
    auto* view = new ZoomableImageView;
    host.add(view, 1);
    host.settle();
    // Both calls overshoot on purpose: a factor of 10 stops at the largest scale and 0.01 at the
    // smallest. At the smallest scale the offset must be back at zero, or the picture would stay
    // shifted with no zoom to justify it.
    view->zoomAt(10, view->rect().center());
    EXPECT_EQ(view->scale(), ZoomableImageView::kMaxScale);
    view->zoomAt(0.01, view->rect().center());
    EXPECT_EQ(view->scale(), ZoomableImageView::kMinScale);
    EXPECT_EQ(view->offset(), QPointF());
    // A double click switches between two states: from the smallest scale to 2, and from 2 back to
    // 1.
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_EQ(view->scale(), 2.0);
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_EQ(view->scale(), 1.0);
}

TEST(QtVideoPlayer, AVideoThatCannotBeOpenedFailsItsInitialisation) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(u"broken.mp4"_s), "not a video at all"));
    const QUrl broken = QUrl::fromLocalFile(dir.filePath(u"broken.mp4"_s));
    // Qt's player itself, and the default player that reaches it through the media library.
    for (const VideoPlayerFactory& make : {VideoPlayerFactory([](const QUrl& url) { return std::make_unique<QtVideoPlayer>(url); }),
                                           VideoPlayerFactory(defaultVideoPlayer)}) {
        const std::unique_ptr<VideoPlayer> player = make(broken);
        // The failure has to arrive as an exception from the awaited task. The limit of 40 seconds
        // leaves the real media stack time to start and keeps a player that never answers from
        // hanging the run.
        EXPECT_THROW(runTask(player->initialize(), std::chrono::seconds(40)), VideoUnplayable);
        EXPECT_FALSE(player->isInitialized());
    }
}

namespace {

// A one-second 320 × 240 VP8 clip in WebM, made by a GStreamer pipeline of our own.
bool writeTestClip(const QString& path) {
    gst_init(nullptr, nullptr);
    // 15 frames at 15 frames per second make the one second. The path is quoted so that a space in
    // it doesn't split the pipeline description.
    const QByteArray description =
        "videotestsrc num-buffers=15 ! video/x-raw,width=320,height=240,framerate=15/1 ! vp8enc deadline=1 ! webmmux ! filesink location=\"" +
        QFile::encodeName(path) + '"';
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    // The state change returns before the clip is written; the end is announced on the bus.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits at most 20 seconds for the end of the stream or an error and gives null when neither
    // comes. Just the end of the stream means a complete file, so an error and a timeout both
    // return false.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // GStreamer requires an element to be in the NULL state before its last reference is dropped.
    // The message and the bus were handed over with a reference of their own, so each is released
    // separately.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return done;
}

} // namespace

TEST(QtVideoPlayer, OpensARealClipShowsItsSizeAndPlays) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(u"clip.webm"_s);
    ASSERT_TRUE(writeTestClip(clip));
    QtVideoPlayer player(QUrl::fromLocalFile(clip));
    runTask(player.initialize(), std::chrono::seconds(40));
    EXPECT_TRUE(player.isInitialized());
    // Opening alone must not start playback; the caller decides when to play.
    EXPECT_FALSE(player.isPlaying());
    player.play();
    // A position above zero proves that the clip really runs, which isPlaying alone would not.
    ASSERT_TRUE(waitUntil([&] { return player.positionMs() > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(player.videoSize(), QSize(320, 240));
    EXPECT_TRUE(player.errorDescription().isEmpty());
    player.pause();
    EXPECT_FALSE(player.isPlaying());
}

TEST(DefaultVideoPlayer, HandsOutItsPictureAtOnceAndFillsItWhenARealClipOpens) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(u"clip.webm"_s);
    ASSERT_TRUE(writeTestClip(clip));
    // The view is declared before the player and so outlives it, even when a failed assertion
    // leaves the test early.
    QWidget view;
    std::unique_ptr<VideoPlayer> player = defaultVideoPlayer(QUrl::fromLocalFile(clip));
    QWidget* picture = player->pictureView(&view);
    // The picture is created once: a second request returns the same widget, still empty, so a
    // layout can place it before the video has been opened.
    EXPECT_EQ(player->pictureView(&view), picture);
    EXPECT_TRUE(picture->findChildren<QWidget*>().isEmpty());
    // Nothing to play before it is opened.
    player->play();
    EXPECT_FALSE(player->isPlaying());

    runTask(player->initialize(), std::chrono::seconds(40));
    EXPECT_TRUE(player->isInitialized());
    // Opening puts one direct child into the widget handed out earlier, so the caller needn't
    // exchange it.
    EXPECT_EQ(picture->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->positionMs() > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(player->videoSize(), QSize(320, 240));

    // Destroying the player must also take its picture out of the parent view. The picture pointer
    // must not be used after this.
    player.reset();
    EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
}
