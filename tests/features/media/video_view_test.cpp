/*
 * Drives a VideoView inside a test window, with fake players that log each link they are made for
 * and a source that hands out replacement links. A link that does not open makes the view ask for
 * a fresh one and build a new player for it. This ends when a player is ready, when the answer is
 * no new link, or when the limit on requests is reached. Tests wait for the view to be ready or
 * failed before they check the log, the request count and the marks on screen.
 */
#include "fake_video_player.h"
#include "features/chat/ui/attach_ui_host.h"
#include "features/media/video_view.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Fresh links handed out in order, one per call; none once they run out.
struct LinkSource {
    QStringList links;
    int calls = 0;
    // The returned function holds a pointer to this source, so the source must stay at its address
    // while a view may still ask. Assigning new contents to it is fine, since the address stays
    // the same.
    VideoView::Refresh refresh() {
        return [this]() -> QCoro::Task<std::optional<QString>> {
            ++calls;
            if (links.isEmpty()) {
                co_return std::nullopt;
            }
            co_return links.takeFirst();
        };
    }
};

class VideoViewTest : public ::testing::Test {
protected:
    // Builds the view over the fixture's shared log, link source and lifecycle, so a test must set
    // the log and the links up before calling this.
    VideoView* open(const QString& url) {
        auto* view = new VideoView(url, links.refresh(), fakePlayers(log), lifecycle);
        host.add(view, 1);
        host.settle();
        return view;
    }
    // A mark that does not exist counts as not shown, the same as one that exists but is hidden.
    bool shows(const QString& key) {
        QWidget* widget = host.find(key);
        return widget && widget->isVisible();
    }

    AttachUiHost host{false, true, {480, 640}};
    std::shared_ptr<FakePlayerLog> log = std::make_shared<FakePlayerLog>();
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    LinkSource links;
};

} // namespace

TEST_F(VideoViewTest, AnExpiredLinkIsReplacedOnceAndTheFirstPlayerReleased) {
    // Only the new link is listed as one that opens, so the player for the old link fails and
    // triggers the request.
    log->opening = {u"https://cdn/v?sig=new"_s};
    links.links = {u"https://cdn/v?sig=new"_s};
    VideoView* view = open(u"https://cdn/v?sig=old"_s);
    ASSERT_TRUE(waitUntil([&] { return view->player() && view->player()->isInitialized(); }));
    EXPECT_EQ(log->created, (QStringList{u"https://cdn/v?sig=old"_s, u"https://cdn/v?sig=new"_s}));
    // Only the failed player is released, as the second one is still in use by the view.
    EXPECT_EQ(log->released, QStringList{u"https://cdn/v?sig=old"_s});
    EXPECT_EQ(links.calls, 1);
    EXPECT_FALSE(view->hasFailed());
    // Ready but never started by itself: the play mark shows.
    EXPECT_FALSE(view->player()->isPlaying());
    EXPECT_TRUE(shows(u"videoPlay"_s));
    EXPECT_FALSE(shows(u"videoError"_s));
}

TEST_F(VideoViewTest, TheSameLinkOrNoneEndsInTheErrorMarkWithoutASecondPlayer) {
    // The first round answers with the link that has just failed, the second with nothing. Neither
    // gives the view anything new to try.
    for (const QStringList& answers : {QStringList{u"https://cdn/v?sig=old"_s}, QStringList{}}) {
        // The log is shared by both rounds, so the first round's player must not be counted in the
        // second.
        log->created.clear();
        links = LinkSource{answers};
        VideoView* view = open(u"https://cdn/v?sig=old"_s);
        ASSERT_TRUE(waitUntil([&] { return view->hasFailed(); }));
        EXPECT_EQ(log->created.size(), 1);
        EXPECT_EQ(links.calls, 1);
        EXPECT_TRUE(shows(u"videoError"_s));
        // The view is removed before the next round, so that its error mark cannot be found in
        // place of the new one.
        delete view;
    }
}

TEST_F(VideoViewTest, AnOwnerWithEndlessFreshLinksIsAskedOnlyABoundedNumberOfTimes) {
    // No link is listed as opening, so each fresh one fails in turn and the limit alone ends the
    // requests.
    for (int i = 0; i < 20; ++i) {
        links.links << u"https://cdn/v?sig=%1"_s.arg(i);
    }
    VideoView* view = open(u"https://cdn/v?sig=start"_s);
    ASSERT_TRUE(waitUntil([&] { return view->hasFailed(); }));
    // Gives a request made after the failure a chance to run before the calls are counted.
    host.settle();
    EXPECT_EQ(links.calls, VideoView::kMaxRefreshes);
    // The extra player is the one for the starting link, which needed no request.
    EXPECT_EQ(log->created.size(), VideoView::kMaxRefreshes + 1);
    EXPECT_TRUE(shows(u"videoError"_s));
}

TEST_F(VideoViewTest, TapsPlayAndPauseLeavingTheAppPausesAndComingBackStaysPaused) {
    log->opening = {u"https://cdn/v"_s};
    VideoView* view = open(u"https://cdn/v"_s);
    ASSERT_TRUE(waitUntil([&] { return view->player()->isInitialized(); }));
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_TRUE(view->player()->isPlaying());
    EXPECT_FALSE(shows(u"videoPlay"_s));
    lifecycle->report(AppLifecycleState::hidden);
    EXPECT_FALSE(view->player()->isPlaying());
    // Coming back must not resume playback, so the play mark is expected again and a second tap is
    // needed.
    lifecycle->report(AppLifecycleState::resumed);
    EXPECT_FALSE(view->player()->isPlaying());
    EXPECT_TRUE(shows(u"videoPlay"_s));
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_TRUE(view->player()->isPlaying());
    // A playback failure reported later shows the error mark without asking for a link.
    static_cast<FakeVideoPlayer*>(view->player())->failLater(u"decoder gone"_s);
    EXPECT_TRUE(shows(u"videoError"_s));
    // The link opened at once and the later failure came during playback, so no link was asked for
    // at any point.
    EXPECT_EQ(links.calls, 0);
}

TEST_F(VideoViewTest, APictureIsShownAtItsAspectRatioAndAZeroSizeAsASquare) {
    log->opening = {u"https://cdn/wide"_s, u"https://cdn/none"_s};
    VideoView* wide = open(u"https://cdn/wide"_s);
    ASSERT_TRUE(waitUntil([&] { return wide->player()->isInitialized(); }));
    wide->resize(480, 600);
    QWidget* picture = wide->findChild<QWidget*>(u"videoPicture"_s);
    ASSERT_NE(picture, nullptr);
    // The full width of 480 at 16:9 gives a height of 270, which fits within 600.
    EXPECT_EQ(picture->size(), QSize(480, 270));
    delete wide;

    // Set before the second view is opened, so that its player reports this size.
    log->videoSize = QSize(0, 0);
    VideoView* none = open(u"https://cdn/none"_s);
    ASSERT_TRUE(waitUntil([&] { return none->player()->isInitialized(); }));
    none->resize(480, 600);
    // A size of 0 by 0 has no ratio to work with, so the picture falls back to a square on the
    // shorter side, 480 of 480 by 600.
    EXPECT_EQ(none->findChild<QWidget*>(u"videoPicture"_s)->size(), QSize(480, 480));
}
