// The feed tab against the test backend: its first load, error and empty views, paging
// as the user scrolls, pull and resume refreshes, and its column.
#include "core/ui/app_lifecycle.h"
#include "core/ui/empty_state.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/themed_text.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/ui/feed_tab_screen.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/post_card.h"
#include "posts/posts_area.h"

#include <QPushButton>
#include <QWheelEvent>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

class FeedTabScreenTest : public FeedUiFixture {
protected:
    // Each call replaces the window, so a screen returned by an earlier call is gone and must not
    // be used again.
    FeedTabScreen* openFeed(PeopleLook look = {}) {
        openWindow(look);
        return place(new FeedTabScreen(window->root()));
    }

    // Failed requests count as well as answered ones, and the first load is number one.
    int feedRequests() const { return requestsOn(u"/v1/feed"_s, u"GET"_s); }

    // The ids of the posts the screen lists, in order.
    static QList<qint64> listed(const FeedTabScreen* feed) {
        QList<qint64> ids;
        for (const Post& post : feed->model()->list().items()) {
            ids << post.id;
        }
        return ids;
    }

    // A notch of the mouse wheel towards the top, over the list.
    static void wheelUp(LazyListView* list) {
        const QPointF at = QRectF(list->viewport()->rect()).center();
        // An angle delta of 120 is one notch in Qt's units, and a positive one turns towards the
        // top. sendEvent delivers it at once, so callers can check the list straight after.
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
    }
};

// The fault takes only the next feed request, so the first load fails and the retry gets the real
// answer. The spinner is checked before the first wait, while that load is still out.
TEST_F(FeedTabScreenTest, AFirstLoadSpinsThenAFailureOffersTryAgainWhichLoadsTheFeed) {
    const qint64 post = addPost(bo.id, u"Hello"_s);
    backend.failNext(Fault::failing(u"/v1/feed"_s, 500, u"BOOM"_s));
    FeedTabScreen* feed = openFeed();
    EXPECT_NE(shown(u"feedLoading"_s), nullptr);
    EXPECT_NE(shown(u"writePost"_s), nullptr);

    ASSERT_TRUE(waitFor([&] { return shown(u"retry"_s) != nullptr; }));
    EXPECT_EQ(shown<ErrorRetryView>(QString())->titleLabel()->text(), u"Something went wrong. Please try again."_s);
    EXPECT_FALSE(feed->list()->isVisible());

    ASSERT_TRUE(click(u"retry"_s));
    ASSERT_TRUE(waitFor([&] { return listed(feed) == QList<qint64>{post}; }));
    EXPECT_TRUE(feed->list()->isVisible());
    EXPECT_NE(shown(u"post-"_s + QString::number(post)), nullptr);
}

TEST_F(FeedTabScreenTest, AnEmptyFeedLeadsToFindingPeopleWithoutAFooterWhateverItsCursor) {
    // The page has no posts but still carries a cursor, 77. A cursor alone must not bring up the
    // footer under an empty list.
    backend.failNext(Fault::answering(u"/v1/feed"_s, 200, QJsonDocument(pageJson({}, 77))));
    FeedTabScreen* feed = openFeed();
    ASSERT_TRUE(waitFor([&] { return shown(u"feedEmpty"_s) != nullptr; }));
    EXPECT_EQ(shown<EmptyState>(u"feedEmpty"_s)->titleLabel()->text(), u"Add your friends and see their posts here"_s);
    EXPECT_EQ(feed->list()->findChild<LoadMoreErrorRow*>()->isVisible(), false);
    EXPECT_NE(shown(u"composerPrompt"_s), nullptr);

    ASSERT_TRUE(click(u"findPeople"_s));
    EXPECT_EQ(window->navigations, QStringList{u"go /home/chats/find"_s});
}

// Five posts make a page of three and a last page of two. In a window 3000 high the first page
// leaves nothing to scroll, so a second request can only come from the attempt to scroll.
TEST_F(FeedTabScreenTest, AShortListPagesOnlyOnceScrolledOnePageAtATime) {
    for (int i = 0; i < 5; ++i) {
        addPost(bo.id, u"Post %1"_s.arg(i));
    }
    FeedTabScreen* feed = openFeed(PeopleLook{.size = QSize(600, 3000)});
    ASSERT_TRUE(waitFor([&] { return listed(feed).size() == 3; }));
    settle();
    // The page is taller than the three cards: nothing moved, so nothing more was asked.
    EXPECT_EQ(feed->list()->remainingExtent(), 0);
    EXPECT_EQ(feedRequests(), 1);

    // The delay runs on the fake time, so the second page stays out until the test advances it.
    // The scrolls in between show that a page on its way is not asked for again.
    backend.failNext(Fault::delayed(u"/v1/feed"_s, 1s));
    feed->list()->scrollBy(40);
    feed->list()->scrollBy(40);
    ASSERT_TRUE(waitFor([&] { return feedRequests() == 2; }));
    feed->list()->scrollBy(40);
    settle();
    EXPECT_EQ(feedRequests(), 2);
    // The footer's part is 1 while a page loads, 2 after it failed and 0 when there is nothing to
    // show.
    EXPECT_EQ(feed->list()->findChild<LoadMoreErrorRow*>()->shownPart(), 1);

    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return listed(feed).size() == 5; }));
    feed->list()->scrollBy(40);
    settle();
    // The last page gave no cursor.
    EXPECT_EQ(feedRequests(), 2);
}

TEST_F(FeedTabScreenTest, AFailedPageIsRetriedByItsFooterOnlyNotByScrolling) {
    for (int i = 0; i < 5; ++i) {
        addPost(bo.id, u"Post %1"_s.arg(i));
    }
    FeedTabScreen* feed = openFeed(PeopleLook{.size = QSize(600, 3000)});
    ASSERT_TRUE(waitFor([&] { return listed(feed).size() == 3; }));
    // Set only after the first page has come, so that the fault falls on the second.
    backend.failNext(Fault::failing(u"/v1/feed"_s, 500, u"BOOM"_s));
    feed->list()->scrollBy(40);
    auto* footer = feed->list()->findChild<LoadMoreErrorRow*>();
    ASSERT_TRUE(waitFor([&] { return footer->shownPart() == 2; }));

    // After a failure scrolling must not ask again, or a broken server would get a request with
    // every movement.
    feed->list()->scrollBy(40);
    settle();
    EXPECT_EQ(feedRequests(), 2);

    ASSERT_TRUE(click(u"loadMoreRetry"_s));
    ASSERT_TRUE(waitFor([&] { return listed(feed).size() == 5; }));
    // The first page, the failed one and its retry.
    EXPECT_EQ(feedRequests(), 3);
    EXPECT_EQ(footer->shownPart(), 0);
}

// The steps build on each other: the list grows from one post to three, and each reload adds one
// to the request count checked at the end.
TEST_F(FeedTabScreenTest, APullPastTheTopAndComingBackToTheAppReloadAndAFailedPullIsTold) {
    const qint64 first = addPost(bo.id, u"First"_s);
    FeedTabScreen* feed = openFeed();
    ASSERT_TRUE(waitFor([&] { return listed(feed) == QList<qint64>{first}; }));

    const qint64 second = addPost(bo.id, u"Second"_s);
    // The list already rests at its top, so a single notch counts as a pull past it.
    wheelUp(feed->list());
    EXPECT_TRUE(feed->list()->isRefreshing());
    ASSERT_TRUE(waitFor([&] { return listed(feed) == QList<qint64>{second, first}; }));
    EXPECT_FALSE(feed->list()->isRefreshing());

    backend.failNext(Fault::failing(u"/v1/feed"_s, 500, u"BOOM"_s));
    wheelUp(feed->list());
    ASSERT_TRUE(waitFor([&] { return !window->snacks().currentText().isEmpty(); }));
    EXPECT_EQ(window->snacks().currentText(), u"Something went wrong. Please try again."_s);
    // A failed pull shows its message but leaves the posts already listed in place.
    EXPECT_EQ(listed(feed), (QList<qint64>{second, first}));

    const qint64 third = addPost(bo.id, u"Third"_s);
    providers().read(appLifecycleProvider)->report(AppLifecycleState::inactive);
    providers().read(appLifecycleProvider)->report(AppLifecycleState::resumed);
    ASSERT_TRUE(waitFor([&] { return listed(feed) == QList<qint64>{third, second, first}; }));

    // A failed refresh on coming back keeps the list and tells nothing.
    window->snacks().hideCurrent();
    backend.failNext(Fault::failing(u"/v1/feed"_s, 500, u"BOOM"_s));
    // The last report was already resumed, yet this one reloads too: a refresh doesn't need an
    // inactive before it.
    providers().read(appLifecycleProvider)->report(AppLifecycleState::resumed);
    // The first load, two pulls and two returns to the app make five.
    ASSERT_TRUE(waitFor([&] { return feedRequests() == 5; }));
    // Gives the failed answer time to be handled; otherwise the check for no message could pass
    // too early.
    settle();
    EXPECT_EQ(window->snacks().currentText(), QString());
    EXPECT_EQ(listed(feed).size(), 3);
}

// At 1400 the column takes its full 680 and the rest is halved: (1400 - 680) / 2 = 360. At 600
// that doesn't fit, so the margins stay at 13 and the column shrinks to 600 - 2 x 13 = 574.
TEST_F(FeedTabScreenTest, TheColumnIs680WideCentredWithAtLeast13AtEachSide) {
    addPost(bo.id, u"Hello"_s);
    struct Case {
        int width;
        int margin;
        int column;
    };
    for (const Case c : {Case{1400, 360, 680}, Case{600, 13, 574}}) {
        FeedTabScreen* feed = openFeed(PeopleLook{.size = QSize(c.width, 800)});
        ASSERT_TRUE(waitFor([&] { return !listed(feed).isEmpty(); }));
        EXPECT_EQ(feed->list()->sideMargin(), c.margin) << c.width;
        EXPECT_EQ(feed->list()->columnWidth(), c.column) << c.width;
        // Rows are keyed by the post's id as text.
        QWidget* card = feed->list()->widgetFor(QString::number(listed(feed).at(0)));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->x(), c.margin) << c.width;
        EXPECT_EQ(card->width(), c.column) << c.width;
    }
}

TEST_F(FeedTabScreenTest, ThePromptAndTheHeaderActionOpenTheComposer) {
    openFeed();
    ASSERT_TRUE(waitFor([&] { return shown(u"composerPrompt"_s) != nullptr; }));
    EXPECT_EQ(shown<ComposerPrompt>(QString())->promptText()->text(), u"Share something with your community…"_s);
    ASSERT_TRUE(click(u"composerPrompt"_s));
    ASSERT_TRUE(click(u"writePost"_s));
    // The window only records where a click would lead, so the feed stays up and the second button
    // can still be clicked.
    EXPECT_EQ(window->navigations, (QStringList{u"go /home/feed/compose"_s, u"go /home/feed/compose"_s}));
}

} // namespace
} // namespace ravolin::test
