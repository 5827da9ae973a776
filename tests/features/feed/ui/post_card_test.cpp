// The post card: its text cut, its gallery, counters and liked-by line, its menu, its
// actions and their failures, and its media placeholders, against the test backend.
#include "core/ui/modal_sheet.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/ui/feed_tab_screen.h"
#include "features/feed/ui/feed_texts.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/image_viewer_screen.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/painted_text.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_media_gallery.h"
#include "features/feed/ui/post_media_tile.h"
#include "features/media/media_image_view.h"
#include "media/media_area.h"
#include "people/people_area.h"
#include "posts/posts_area.h"

#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

// Puts real cards into a window and reads them back through their child widgets' object names,
// while the wording functions are checked as plain calls. A test builds a post by hand or stores
// one in the backend, shows it through showCard, clicks, and then compares widgets, snack bar,
// recorded navigations and received requests. Where a click has to reach the server, the post must
// be stored there first. Faults are queued before the request they are meant for. Answers held
// back by a delay come when the test moves the clock, so waiting alone does not release them.
class PostCardTest : public FeedUiFixture {
protected:
    // The window is opened on the first call and kept, so a test can show several cards or choose
    // its own window size beforehand. The post is set before settle, so the card that comes back
    // is already filled and laid out. A test that looks widgets up by name across the window has
    // to delete an earlier card first.
    PostCard* showCard(const Post& post, bool onPostPage = false) {
        if (!window) {
            openWindow(PeopleLook{.size = QSize(600, 1400)});
        }
        auto* card = place(new PostCard(providers(), onPostPage, {}, window->root()));
        card->setPost(post);
        settle();
        return card;
    }

    // A post of Bo's as the backend answers it to me.
    Post bosPost(const QString& text = u"Hi"_s) {
        // Stored first and then read back through the API, so the id is one the backend knows and
        // a like or save sent for it can be checked there afterwards.
        const qint64 id = addPost(bo.id, text);
        return runTask(app->container->read(postsApiProvider)->post(id));
    }

    // GET is the default because the refetch tests count those; the delete test has to name its
    // method.
    int requests(const QString& path, const QString& method = u"GET"_s) const { return requestsOn(path, method); }
};

TEST(PostCardTexts, LikedByNamesUpToThreeLikersAndCountsTheRest) {
    const auto liker = [](qint64 id, std::optional<QString> name) { return PostAuthor{id, std::move(name), std::nullopt}; };
    struct Case {
        QList<PostAuthor> likers;
        qint64 likeCount;
        QString english;
        QString mongolian;
    };
    // The rest is the like count less the likers looked at, who are at most three: 5 likes with
    // three names leave "2 more". In the last row Ann, the blank one and Cy fill the three places,
    // so Di is not named and 4 - 3 leaves 1. Without a usable name the line is empty, even with 4
    // likes as in the second row.
    const Case cases[] = {
        {{liker(1, u"  "_s)}, 1, QString(), QString()},
        {{liker(1, std::nullopt)}, 4, QString(), QString()},
        {{liker(1, u"Ann"_s), liker(2, u"Bo"_s), liker(3, u"Cy"_s)}, 5, u"Ann, Bo, Cy and 2 more"_s, u"Ann, Bo, Cy болон бусад 2"_s},
        {{liker(1, u"Ann"_s), liker(2, u"Bo"_s)}, 2, u"Ann, Bo"_s, u"Ann, Bo"_s},
        // A blank name is left out, but its like is one of those named.
        {{liker(1, u"Ann"_s), liker(2, u""_s), liker(3, u"Cy"_s), liker(4, u"Di"_s)}, 4, u"Ann, Cy and 1 more"_s, u"Ann, Cy болон бусад 1"_s},
    };
    const AppLocalizationsEn english;
    const AppLocalizationsMn mongolian;
    for (const Case& c : cases) {
        Post post = samplePost(1, 2);
        post.likers = c.likers;
        post.likeCount = c.likeCount;
        EXPECT_EQ(likedByText(english, post), c.english) << c.english.toStdString();
        EXPECT_EQ(likedByText(mongolian, post), c.mongolian) << c.mongolian.toStdString();
    }
}

TEST(PostCardTexts, CounterLabelsFollowTheEnglishPluralAndNeverChangeInMongolian) {
    const AppLocalizationsEn english;
    const AppLocalizationsMn mongolian;
    // 0 takes the plural, and so does 21 although it ends in 1, so a rule that looked at the last
    // digit would fail here.
    for (const qint64 count : {0, 1, 2, 21}) {
        EXPECT_EQ(likeCountLabel(english, count), count == 1 ? u"like"_s : u"likes"_s) << count;
        EXPECT_EQ(commentCountLabel(english, count), count == 1 ? u"comment"_s : u"comments"_s) << count;
        EXPECT_EQ(likeCountLabel(mongolian, count), u"таалагдсан"_s) << count;
        EXPECT_EQ(commentCountLabel(mongolian, count), u"сэтгэгдэл"_s) << count;
    }
    // Both languages get the same position and total, 2 and 5, but the Mongolian sentence puts the
    // total first. Swapping the two numbers in either translation shows up here.
    EXPECT_EQ(mediaItemLabel(english, PostMediaKind::video, 2, 5), u"Video 2 of 5"_s);
    EXPECT_EQ(mediaItemLabel(mongolian, PostMediaKind::image, 2, 5), u"5 зурагны 2-р зураг"_s);
}

TEST_F(PostCardTest, LongTextsAreCutAtSixLinesWithReadMoreButNeverOnThePostPage) {
    struct Case {
        QString text;
        bool onPostPage;
        bool cut;
    };
    // Five breaks make six lines, the most that is shown uncut.
    const QString fiveBreaks = u"a\nb\nc\nd\ne\nf"_s;
    // Two limits apply, and passing either one cuts the text: more than 400 characters, or more
    // than six lines. The fourth row has just 13 characters but seven lines, so it is cut by its
    // breaks alone. On the post page 2000 characters stay whole.
    const Case cases[] = {
        {QString(400, u'x'), false, false},
        {QString(401, u'x'), false, true},
        {fiveBreaks, false, false},
        {fiveBreaks + u"\ng"_s, false, true},
        {QString(2000, u'x'), true, false},
    };
    for (const Case& c : cases) {
        Post post = samplePost(1, bo.id);
        post.text = c.text;
        PostCard* card = showCard(post, c.onPostPage);
        auto* text = card->findChild<PaintedText*>(u"postText"_s);
        EXPECT_EQ(card->isTextCut(), c.cut) << c.text.size();
        // A limit of 0 means no limit. It holds for a text that was short enough from the start
        // and, further down, for one opened with the button.
        EXPECT_EQ(text->maxLines(), c.cut ? PostCard::kCutLines : 0) << c.text.size();
        EXPECT_EQ(card->findChild<QPushButton*>(u"readMore"_s)->isVisible(), c.cut) << c.text.size();
        if (c.cut) {
            QTest::mouseClick(card->findChild<QPushButton*>(u"readMore"_s), Qt::LeftButton);
            settle();
            EXPECT_EQ(text->maxLines(), 0);
            // A new copy of the same post (a like) keeps the whole text shown.
            post.likeCount = 3;
            card->setPost(post);
            EXPECT_FALSE(card->isTextCut());
        }
        // The window stays open across the cases, so this card is taken out before the next one is
        // shown.
        delete card;
    }
}

TEST_F(PostCardTest, TheGalleryHasOneColumnForOneMediumTwoUpToFourAndThreeBeyond) {
    struct Case {
        int count;
        int columns;
        qreal aspect;
    };
    // The counts sit on the edges of the rule: 4 is the last with two columns and 5 the first with
    // three. A single medium is wider than it is high, so at 1.25 a tile 500 wide would be 400
    // high; the others are square.
    for (const Case c : {Case{1, 1, 1.25}, Case{2, 2, 1.0}, Case{4, 2, 1.0}, Case{5, 3, 1.0}, Case{10, 3, 1.0}}) {
        Post post = samplePost(1, bo.id);
        for (int i = 0; i < c.count; ++i) {
            post.images << samplePhoto(u"m%1"_s.arg(i));
        }
        PostCard* card = showCard(post);
        PostMediaGallery* gallery = card->gallery();
        EXPECT_EQ(gallery->columns(), c.columns) << c.count;
        const QWidget* tile = gallery->tile(0);
        // Widget sizes are whole pixels, so the ratio is rarely exact: 199 by 200 gives 0.995,
        // which the tolerance of 0.02 lets through.
        EXPECT_NEAR(qreal(tile->width()) / tile->height(), c.aspect, 0.02) << c.count;
        // Tiles and their object names count from 0, while the label read out to the user counts
        // from 1. The last of ten is thumb-9 and "Photo 10 of 10".
        EXPECT_EQ(gallery->tile(c.count - 1)->objectName(), u"thumb-%1"_s.arg(c.count - 1));
        EXPECT_EQ(gallery->tile(c.count - 1)->accessibleName(), u"Photo %1 of %2"_s.arg(c.count).arg(c.count));
        delete card;
    }
}

TEST_F(PostCardTest, CountersLikedByAndCommentLinkFollowThePost) {
    Post post = samplePost(1, bo.id);
    post.likeCount = 1;
    post.likers = {PostAuthor{5, u"Ann"_s, std::nullopt}};
    post.commentCount = 2;
    post.visibility = PostVisibility::onlyMe;
    PostCard* card = showCard(post);
    EXPECT_EQ(card->findChild<PaintedText*>(u"likeCount"_s)->text(), u"1 like"_s);
    EXPECT_EQ(card->findChild<PaintedText*>(u"commentCount"_s)->text(), u"2 comments"_s);
    // One like and one named liker leave nobody over, so the name stands without an "and more"
    // part.
    EXPECT_EQ(card->findChild<ThemedText*>(u"likers"_s)->text(), u"Ann"_s);
    EXPECT_TRUE(card->findChild<QWidget*>(u"onlyMe"_s)->isVisible());
    EXPECT_TRUE(card->findChild<ThemedText*>(u"postMeta"_s)->text().endsWith(u" · Only me"_s));
    // Comments counted but none previewed: the link, no preview box.
    EXPECT_TRUE(card->findChild<QPushButton*>(u"allComments"_s)->isVisible());
    EXPECT_FALSE(card->findChild<QWidget*>(u"commentPreviews"_s)->isVisible());

    // The first card is still in the window with the same object names, so the lookups go through
    // onPage itself.
    PostCard* onPage = showCard(post, true);
    EXPECT_FALSE(onPage->findChild<QPushButton*>(u"allComments"_s)->isVisible());
    EXPECT_FALSE(onPage->findChild<QWidget*>(u"commentPreviews"_s)->isVisible());
}

TEST_F(PostCardTest, APreviewedCommentShowsItsAuthorBoldAndItsTextAsWritten) {
    Post post = samplePost(1, bo.id);
    PostComment comment;
    comment.id = 9;
    comment.author = PostAuthor{bo.id, u"Bo"_s, std::nullopt};
    comment.replyTo = PostAuthor{me.id, u"Me"_s, std::nullopt};
    // The expected text repeats the tags and the ampersand character for character, so neither
    // stripping nor escaping them would pass.
    comment.text = u"<b>not bold</b> & fine"_s;
    post.comments = {comment};
    post.commentCount = 1;
    PostCard* card = showCard(post);
    auto* row = card->findChild<CommentPreviewRow*>(u"comment-9"_s);
    ASSERT_NE(row, nullptr);
    // The answered user follows the author after the arrow, and two spaces part the names from the
    // comment.
    EXPECT_EQ(row->textView()->text(), u"Bo ▸ Me  <b>not bold</b> & fine"_s);
    EXPECT_EQ(row->textView()->maxLines(), 2);
}

TEST_F(PostCardTest, TheMenuOffersDeleteOnMyPostsAndReportOnOthersAndACancelledDeleteSendsNothing) {
    Post mine = samplePost(31, me.id);
    // This post does not come from the backend, so the flag that marks it as mine is set by hand
    // besides the author id.
    mine.mine = true;
    PostCard* card = showCard(mine);
    ASSERT_TRUE(click(u"postMenu"_s));
    EXPECT_NE(shown(u"deletePost"_s), nullptr);
    EXPECT_EQ(shown(u"reportPost"_s), nullptr);
    ASSERT_TRUE(click(u"deletePost"_s));
    ASSERT_TRUE(click(u"cancelDeletePost"_s));
    EXPECT_EQ(requests(u"/v1/posts/31"_s, u"DELETE"_s), 0);
    // click is given just a name and both cards have a postMenu, so the first card must be gone
    // before the second one is shown.
    delete card;

    showCard(samplePost(32, bo.id));
    ASSERT_TRUE(click(u"postMenu"_s));
    EXPECT_NE(shown(u"reportPost"_s), nullptr);
    EXPECT_EQ(shown(u"deletePost"_s), nullptr);
    ASSERT_TRUE(click(u"reportPost"_s));
    EXPECT_NE(shown(u"reportSheet"_s), nullptr);
}

TEST_F(PostCardTest, DeletingOnThePostPageDeletesAndLeavesThePage) {
    const qint64 id = addPost(me.id, u"Mine"_s);
    const Post post = runTask(app->container->read(postsApiProvider)->post(id));
    showCard(post, true);
    ASSERT_TRUE(click(u"postMenu"_s));
    ASSERT_TRUE(click(u"deletePost"_s));
    ASSERT_TRUE(click(u"confirmDeletePost"_s));
    // The post is looked for right after the pop without another wait, so the card may leave the
    // page only once the deletion has reached the backend.
    ASSERT_TRUE(waitFor([&] { return window->navigations.contains(u"pop"_s); }));
    EXPECT_FALSE(backend.posts().exists(id));
}

TEST_F(PostCardTest, AFailedLikeIsToldInTheSnackBarAndAFailedSaveAsAnErrorToast) {
    const Post post = bosPost();
    showCard(post);
    const QString postPath = u"/v1/posts/"_s + QString::number(post.id);

    // Queued before the click, so that the like is the request it hits. The 429 has a message of
    // its own and comes in the normal tone.
    backend.failNext(Fault::failing(postPath + u"/like"_s, 429, u"RATE_LIMITED"_s));
    ASSERT_TRUE(click(u"like"_s));
    ASSERT_TRUE(waitFor([&] { return !window->snacks().currentText().isEmpty(); }));
    EXPECT_EQ(window->snacks().currentText(), u"Too many attempts. Please wait a moment."_s);
    EXPECT_EQ(window->snacks().currentTone(), SnackBarHost::Tone::normal);
    EXPECT_FALSE(backend.posts().isLiked(post.id, me.id));

    backend.failNext(Fault::failing(postPath + u"/save"_s, 500, u"BOOM"_s));
    ASSERT_TRUE(click(u"save"_s));
    // The message about the like may still be up, so waiting for any text would end at once and
    // read the old one. The wait is for the general message, which is what the unknown code BOOM
    // turns into.
    ASSERT_TRUE(waitFor([&] { return window->snacks().currentText() == u"Something went wrong. Please try again."_s; }));
    EXPECT_EQ(window->snacks().currentTone(), SnackBarHost::Tone::error);
    EXPECT_FALSE(backend.posts().isSaved(post.id, me.id));
}

TEST_F(PostCardTest, ThumbnailsThatFailFetchThePostAgainAtMostOnceIn300Seconds) {
    // Links that have expired when they are given.
    backend.media().setLinkLifetime(-1s);
    const qint64 renewed = addPhotoPost(bo, 2, u"Renewed"_s);
    const qint64 stale = addPhotoPost(cy, 1, u"Stale"_s);
    backend.people().befriend(me.id, cy.id);
    const QString renewedPath = u"/v1/posts/"_s + QString::number(renewed);
    const QString stalePath = u"/v1/posts/"_s + QString::number(stale);
    openWindow(PeopleLook{.size = QSize(600, 1800)});
    auto* feed = place(new FeedTabScreen(window->root()));
    // Tiles are looked up anew on each call, since new links can replace widgets. While the list
    // has no widget for the post the result is empty, which counts as no placeholders and keeps
    // the waits going.
    const auto tilesOf = [&](qint64 post) {
        QWidget* card = feed->list()->widgetFor(QString::number(post));
        return card ? card->findChildren<PostMediaTile*>() : QList<PostMediaTile*>();
    };
    const auto placeholders = [&](qint64 post) {
        int count = 0;
        for (const PostMediaTile* tile : tilesOf(post)) {
            count += tile->showsPlaceholder() ? 1 : 0;
        }
        return count;
    };
    // Each post is fetched once however many of its tiles fail; the fetches are held.
    backend.failNext(Fault::delayed(renewedPath, 1s));
    // The two delays differ so that advancing by one second releases the first post's answer and
    // keeps this one held. That lets the link lifetime be changed between the two answers.
    backend.failNext(Fault::delayed(stalePath, 2s));
    ASSERT_TRUE(waitFor([&] { return placeholders(renewed) == 2 && placeholders(stale) == 1; }));
    ASSERT_TRUE(waitFor([&] { return requests(renewedPath) == 1 && requests(stalePath) == 1; }));
    // Kept to notice the swap later: the pointer turns null when this image widget is destroyed.
    const QPointer<MediaImageView> staleImage = tilesOf(stale).at(0)->image();

    // Fresh links show the photos in place of the placeholders.
    backend.media().setLinkLifetime(3600s);
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] {
        const QList<PostMediaTile*> tiles = tilesOf(renewed);
        return std::all_of(tiles.begin(), tiles.end(), [](const PostMediaTile* tile) {
            return !tile->showsPlaceholder() && tile->image()->phase() == MediaImageView::Phase::shown;
        });
    }));

    // Links that fail again within the 300 s are not fetched again.
    backend.media().setLinkLifetime(-1s);
    time->advance(1s);
    // The stale post shows one placeholder both before and after its answer, so the count alone
    // proves nothing. The old image being gone tells that the new links were taken and have failed
    // as well.
    ASSERT_TRUE(waitFor([&] { return staleImage.isNull() && placeholders(stale) == 1; }));
    settle();
    // The second failure comes 2 s into the test, well inside the 300 s, so the count stays at
    // one.
    EXPECT_EQ(requests(stalePath), 1);

    time->advance(300s);
    // The clock now stands at 302 s, past the limit, but time passing does not load an image. The
    // refresh brings links that have again expired, their failure is a new one, and this time the
    // post is fetched again.
    runTask(providers().read(postsPageProvider(std::nullopt).notifier()).refresh());
    ASSERT_TRUE(waitFor([&] { return requests(stalePath) == 2; }));
    EXPECT_EQ(requests(renewedPath), 1);
}

TEST_F(PostCardTest, OpeningAPhotoRenewsLinksThatExpireWithinAMinuteBeforeTheViewer) {
    struct Case {
        std::chrono::seconds lifetime;
        int refetches;
    };
    // The margin is one minute: links with 30 s left are renewed first, links with 61 s left are
    // used as they are.
    for (const Case c : {Case{30s, 1}, Case{61s, 0}}) {
        backend.media().setLinkLifetime(c.lifetime);
        const qint64 id = addPhotoPost(bo, 3);
        const Post post = runTask(app->container->read(postsApiProvider)->post(id));
        // Reading the post just above was itself a GET on the path counted below, so it is cleared
        // away first.
        backend.clearReceived();
        PostCard* card = showCard(post);
        QTest::mouseClick(card->gallery()->tile(1), Qt::LeftButton, {}, card->gallery()->tile(1)->rect().center());
        ImageViewerScreen* viewer = nullptr;
        ASSERT_TRUE(waitFor([&] { return (viewer = window->root()->window()->findChild<ImageViewerScreen*>()) != nullptr; }));
        // Counted once the viewer is there, as the renewal has to come before it opens.
        EXPECT_EQ(requests(u"/v1/posts/"_s + QString::number(id)), c.refetches) << c.lifetime.count();
        EXPECT_EQ(viewer->currentIndex(), 1);
        EXPECT_EQ(viewer->findChild<QLabel*>(u"imageCounter"_s)->text(), u"2 / 3"_s);
        // The next case searches the whole window for a viewer and would find this one if it were
        // still there.
        delete viewer;
        delete card;
    }
}

} // namespace
} // namespace ravolin::test
