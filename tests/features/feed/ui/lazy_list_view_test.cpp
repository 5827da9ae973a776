// The lazy list of the feed's screens: over thousands of posts it makes cards only for
// the rows near sight, and it holds its place when rows come or change above it.
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_list_rows.h"

#include <QScrollBar>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

class LazyListViewTest : public FeedUiFixture {
protected:
    LazyListView* showPosts(int count) {
        openWindow(PeopleLook{.size = QSize(600, 900)});
        model = new PostListModel(window->root());
        std::vector<Post> posts;
        for (int id = 1; id <= count; ++id) {
            Post post = samplePost(id, bo.id);
            // Texts of a few lengths, so that the rows differ in height.
            post.text = QString(40 + (id % 5) * 90, u'x');
            posts.push_back(post);
        }
        model->setList(PostList(std::move(posts)));
        return place(makePostList(providers(), model, u"list"_s, window->root()));
    }

    PostListModel* model = nullptr;
};

TEST_F(LazyListViewTest, OverTwoThousandPostsOnlyTheRowsNearSightAreMadeAllTheWayDown) {
    LazyListView* list = showPosts(2000);
    const int inSight = list->madeRowCount();
    EXPECT_GT(inSight, 0);
    int most = inSight;
    while (list->remainingExtent() > 0) {
        list->scrollBy(list->viewport()->height());
        settle();
        most = std::max(most, list->madeRowCount());
    }
    // The rows in sight and those within the made margin both ways, and a few spares.
    EXPECT_LE(most, 16);
    ASSERT_NE(list->widgetFor(u"2000"_s), nullptr);
    EXPECT_EQ(list->widgetFor(u"1"_s), nullptr);
    auto* last = static_cast<PostCard*>(list->widgetFor(u"2000"_s));
    EXPECT_EQ(last->post()->id, 2000);
    EXPECT_EQ(last->objectName(), u"post-2000"_s);
}

TEST_F(LazyListViewTest, RowsAddedOrChangedAboveTheTopEdgeLeaveTheRowsInSightWhereTheyAre) {
    LazyListView* list = showPosts(50);
    list->scrollToKey(u"20"_s);
    settle();
    list->scrollBy(25);
    settle();
    QWidget* shown = list->widgetFor(u"20"_s);
    ASSERT_NE(shown, nullptr);
    const int top = shown->y();

    PostList posts = model->list();
    Post newest = samplePost(999, bo.id);
    newest.text = QString(700, u'n');
    posts.prepend(newest);
    Post longer = *posts.find(3);
    longer.text = QString(1200, u'y');
    posts.update(longer);
    model->setList(posts);
    settle();
    ASSERT_NE(list->widgetFor(u"20"_s), nullptr);
    EXPECT_EQ(list->widgetFor(u"20"_s)->y(), top);

    // At the very top, a new row comes into sight instead.
    list->verticalScrollBar()->setValue(0);
    settle();
    posts.prepend(samplePost(1000, bo.id));
    model->setList(posts);
    settle();
    ASSERT_NE(list->widgetFor(u"1000"_s), nullptr);
    EXPECT_EQ(list->widgetFor(u"1000"_s)->y(), 0);
}

TEST_F(LazyListViewTest, OnlyAPullPastTheTopRefreshesAndTheSpinnerStaysUntilTheRefreshEnds) {
    LazyListView* list = showPosts(30);
    Completer<void> refreshing;
    int refreshes = 0;
    list->setOnPullToRefresh([&]() -> QCoro::Task<> {
        ++refreshes;
        co_await refreshing.future();
    });
    list->scrollBy(300);
    list->scrollBy(-200);
    settle();
    EXPECT_EQ(refreshes, 0);
    list->scrollBy(-100);
    list->scrollBy(-LazyListView::kPullDistance);
    settle();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(list->isRefreshing());
    EXPECT_TRUE(list->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
    // A pull while one runs starts no other.
    list->scrollBy(-LazyListView::kPullDistance);
    settle();
    EXPECT_EQ(refreshes, 1);
    refreshing.complete();
    settle();
    EXPECT_FALSE(list->isRefreshing());
    EXPECT_FALSE(list->findChild<QWidget*>(u"refreshIndicator"_s)->isVisible());
}

} // namespace
} // namespace ravolin::test
