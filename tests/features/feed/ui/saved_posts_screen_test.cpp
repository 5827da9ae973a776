// The saved posts screen against the test backend: its empty and error views, unsaving
// on a card, paging to the end, and the forced retry of a failed page.
#include "core/ui/empty_state.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/themed_text.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/saved_posts_screen.h"
#include "posts/posts_area.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using testbackend::Fault;

// Opens the saved posts screen over posts already stored in the backend, then compares the ids in
// the screen's model with the order in which they were saved. The screen starts loading as it
// opens, so posts and first-page faults must be in place before openSaved. Later pages are asked
// for by scrolling, and counting the requests shows when nothing should have been loaded.
class SavedPostsScreenTest : public FeedUiFixture {
protected:
    SavedPostsScreen* openSaved() {
        openWindow(PeopleLook{.size = QSize(600, 3000)});
        return place(new SavedPostsScreen(window->root()));
    }

    // count posts of Bo's that I saved, the last saved first as the list shows them.
    QList<qint64> saveBosPosts(int count) {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            const qint64 id = addPost(bo.id, u"Saved %1"_s.arg(i));
            backend.posts().save(id, me.id);
            // Put in front, so the last one saved comes first and the result can be compared
            // directly with what listed returns.
            ids.prepend(id);
        }
        return ids;
    }

    static QList<qint64> listed(const SavedPostsScreen* saved) {
        QList<qint64> ids;
        // Reads the model and not the widgets, so posts whose cards are not built still count.
        for (const Post& post : saved->model()->list().items()) {
            ids << post.id;
        }
        return ids;
    }
    int savedRequests() const { return requestsOn(u"/v1/me/saved"_s, u"GET"_s); }
};

TEST_F(SavedPostsScreenTest, NoSavedPostsShowTheEmptyView) {
    openSaved();
    ASSERT_TRUE(waitFor([&] { return shown(u"savedEmpty"_s) != nullptr; }));
    EXPECT_EQ(shown<EmptyState>(u"savedEmpty"_s)->titleLabel()->text(), u"Posts you save appear here."_s);
    EXPECT_EQ(shown(u"savedList"_s), nullptr);
}

TEST_F(SavedPostsScreenTest, AFailedFirstPageOffersTryAgain) {
    const QList<qint64> saved = saveBosPosts(1);
    // Hits one request, the first page; the retry then gets the real answer.
    backend.failNext(Fault::failing(u"/v1/me/saved"_s, 500, u"BOOM"_s));
    SavedPostsScreen* screen = openSaved();
    ASSERT_TRUE(waitFor([&] { return shown(u"retry"_s) != nullptr; }));
    ASSERT_TRUE(click(u"retry"_s));
    ASSERT_TRUE(waitFor([&] { return listed(screen) == saved; }));
}

TEST_F(SavedPostsScreenTest, UnsavingOnACardTakesItOutAtOnce) {
    const QList<qint64> saved = saveBosPosts(2);
    SavedPostsScreen* screen = openSaved();
    ASSERT_TRUE(waitFor([&] { return listed(screen) == saved; }));
    QWidget* card = screen->list()->widgetFor(QString::number(saved.at(0)));
    ASSERT_NE(card, nullptr);
    QWidget* save = card->findChild<QWidget*>(u"save"_s);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    // Neither a refresh nor a second click helps here: the save button alone has to take the post
    // off the list.
    ASSERT_TRUE(waitFor([&] { return listed(screen) == QList<qint64>{saved.at(1)}; }));
    EXPECT_FALSE(backend.posts().isSaved(saved.at(0), me.id));
}

TEST_F(SavedPostsScreenTest, TheEndLoadsNothingMoreAndAFailedPageIsRetriedOnlyByItsFooter) {
    const QList<qint64> saved = saveBosPosts(5);
    SavedPostsScreen* screen = openSaved();
    // Three of the five posts come with the first page, which leaves two for the next.
    ASSERT_TRUE(waitFor([&] { return listed(screen).size() == 3; }));
    backend.failNext(Fault::failing(u"/v1/me/saved"_s, 500, u"BOOM"_s));
    screen->list()->scrollBy(40);
    auto* footer = screen->list()->findChild<LoadMoreErrorRow*>();
    // Part 2 of the footer is the error row with its retry button, and part 0 means it shows
    // nothing.
    ASSERT_TRUE(waitFor([&] { return footer->shownPart() == 2; }));
    screen->list()->scrollBy(40);
    settle();
    // The first page and the failed one make two; scrolling on after the failure adds none. The
    // retry below is the third and brings the last two posts, and at the end of the list scrolling
    // again leaves it at three.
    EXPECT_EQ(savedRequests(), 2);

    ASSERT_TRUE(click(u"loadMoreRetry"_s));
    ASSERT_TRUE(waitFor([&] { return listed(screen) == saved; }));
    screen->list()->scrollBy(40);
    settle();
    EXPECT_EQ(savedRequests(), 3);
    EXPECT_EQ(footer->shownPart(), 0);
}

} // namespace
} // namespace ravolin::test
