// Screenshots of the feed's screens for review, light and dark, English and Mongolian,
// saved under the screenshot folder as "feed-" + screen + width + look: the feed with
// cards of text alone, "Only me", one, three and six photos at 1400 and 600 wide, the
// empty feed, the composer with its tiles and progress, the post page with a reply on
// its way, the saved posts and the media viewer.
#include "core/async/completer.h"
#include "core/net/api_client.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "features/feed/ui/compose_post_screen.h"
#include "features/feed/ui/feed_tab_screen.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/image_viewer_screen.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_screen.h"
#include "features/feed/ui/saved_posts_screen.h"
#include "features/media/media_fixtures.h"
#include "features/media/media_image_view.h"
#include "features/media/media_pickers.h"
#include "people/people_area.h"
#include "posts/posts_area.h"

#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

// The window comes from openWindow, so the helpers here need one to be open. Paths gather in shots
// across all the looks, and the test reads the files back once at its end.
class FeedScreensGallery : public FeedUiFixture {
protected:
    // The name is built from look and not from the window, so look must be the one the window was
    // opened with. Screen "post" at 600 wide, dark and Mongolian gives "feed-post-600-dark-mn".
    QString shot(const QString& screen, const PeopleLook& look) {
        const QString name = u"feed-"_s + screen + u"-"_s + QString::number(look.size.width()) + u"-"_s +
                             (look.dark ? u"dark"_s : u"light"_s) + u"-"_s + (look.mongolian ? u"mn"_s : u"en"_s);
        const QString path = window->screenshot(name);
        shots << path;
        return path;
    }

    // Waits until every picture in sight has shown (or failed to show) its image.
    void waitForPictures() {
        // The pictures are looked up afresh on each check, as settling can make new cards. If the
        // wait gives up, the ASSERT fails the test but returns only from this helper, so the
        // caller still takes its shot.
        ASSERT_TRUE(waitFor([&] {
            for (const MediaImageView* image : window->root()->findChildren<MediaImageView*>()) {
                // Only a visible picture that is still loading holds the wait; hidden ones are
                // passed over.
                if (image->isVisible() && image->phase() == MediaImageView::Phase::loading) {
                    return false;
                }
            }
            return true;
        }));
    }

    // The feed lists the newest first, so the note and the two posts of six and three photos fill
    // the first page of three, and the single photo and the plain text come with the second.
    void seedPosts() {
        const qint64 textOnly = addPost(bo.id, u"Hiking the ridge this weekend. Who's in? The weather looks clear and the trail is open again."_s);
        backend.posts().like(textOnly, me.id);
        backend.posts().like(textOnly, cy.id);
        onePhoto = addPhotoPost(bo, 1, u"Morning light over the lake"_s);
        backend.posts().addComment(onePhoto, me.id, u"Beautiful!"_s);
        backend.posts().addComment(onePhoto, bo.id, u"Thanks, it was freezing though"_s);
        threePhotos = addPhotoPost(cy, 3, u"Three from the market"_s);
        // An empty text is stored as no text at all, which gives a card of photos alone.
        addPhotoPost(bo, 6, QString());
        backend.posts().addPost(testbackend::NewPost{me.id, u"A note to myself: pack the blue tent."_s, u"ONLY_ME"_s, {}});
    }

    QStringList shots;
    // Both ids are 0 until seedPosts has run.
    qint64 onePhoto = 0;
    qint64 threePhotos = 0;
};

// The empty feed is taken in all four looks before anything is seeded, since every window shares
// one backend. After that each look gives nine shots: two of the feed at each of two widths, then
// five screens at 600 wide. That makes 4 + 4 x 9 = 40 files.
TEST_F(FeedScreensGallery, TheFeedsScreensInEveryLook) {
    // Cy's photos are posted to friends, and the waits below count on that post being among the
    // five.
    backend.people().befriend(me.id, cy.id);
    QTemporaryDir photos;
    // One picker serves every window and gives the same three files on each pick, so the temporary
    // folder has to last for the whole test.
    const std::shared_ptr<PickedPhotos> picker = std::make_shared<PickedPhotos>();
    for (int i = 0; i < 3; ++i) {
        const QString path = photos.filePath(u"photo-%1.jpg"_s.arg(i));
        ASSERT_TRUE(writeFile(path, encodedJpeg(QSize(600, 450))));
        picker->paths << path;
    }
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            const PeopleLook narrow{.mongolian = mongolian, .dark = dark, .size = QSize(600, 1500)};
            openWindow(narrow);
            place(new FeedTabScreen(window->root()));
            ASSERT_TRUE(waitFor([&] { return shown(u"feedEmpty"_s) != nullptr; }));
            shot(u"empty"_s, narrow);
        }
    }
    seedPosts();
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            const PeopleLook narrow{.mongolian = mongolian, .dark = dark, .size = QSize(600, 1500)};
            const PeopleLook wide{.mongolian = mongolian, .dark = dark, .size = QSize(1400, 1500)};
            for (const PeopleLook& look : {wide, narrow}) {
                openWindow(look, {postPhotoPickerProvider.overrideWithValue(std::static_pointer_cast<PostPhotoPicker>(picker))});
                auto* feed = place(new FeedTabScreen(window->root()));
                ASSERT_TRUE(waitFor([&] { return feed->model()->list().size() == 3; }));
                // The next page is asked for by scrolling, so the scroll sits inside the condition
                // and is repeated on each check until the list grows from three to five.
                ASSERT_TRUE(waitFor([&] {
                    feed->list()->scrollBy(200);
                    return feed->model()->list().size() == 5;
                }));
                // The number of scrolls above depends on how often the condition was checked, so
                // the first shot starts from a known place.
                feed->list()->verticalScrollBar()->setValue(0);
                waitForPictures();
                shot(u"feed-top"_s, look);
                feed->list()->scrollBy(1100);
                // Scrolling brings in cards whose pictures may only now begin to load.
                waitForPictures();
                shot(u"feed-more"_s, look);
            }

            // As on the desktop: no camera, no video.
            openWindow(narrow, {postPhotoPickerProvider.overrideWithValue(std::static_pointer_cast<PostPhotoPicker>(picker)),
                                deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{false, false, false, false})});
            auto* compose = place(new ComposePostScreen(window->root()));
            shown<QPlainTextEdit>(u"postText"_s)->setPlainText(u"Weekend at the lake with the whole family"_s);
            ASSERT_TRUE(click(u"addPhotos"_s));
            waitForPictures();
            shot(u"compose"_s, narrow);
            // Set before publishing, this holds the next media request for five seconds of the
            // fake time, so the progress stays up long enough for the shot.
            backend.failNext(Fault::delayed(u"/v1/media"_s, 5s));
            ASSERT_TRUE(click(u"publish"_s));
            ASSERT_TRUE(waitFor([&] { return compose->progress().step().has_value(); }));
            shot(u"compose-progress"_s, narrow);
            // The composer goes while its upload is still held, and only then is the time moved
            // on. No new post may come of it: with a sixth, the next look's feed would go from
            // three to six and never match five.
            delete compose;
            settle();
            time->advance(5s);
            settle();

            const qint64 withComments = onePhoto;
            auto* post = place(new PostScreen(withComments, window->root()));
            ASSERT_TRUE(waitFor([&] { return providers().read(postCommentsProvider(withComments)).hasValue(); }));
            const CommentList& comments = providers().read(postCommentsProvider(withComments)).value();
            // Index 1 needs both seeded comments to have loaded.
            post->replyTo(comments.at(1));
            shown<QPlainTextEdit>(u"commentText"_s)->setPlainText(u"It looked warm from here"_s);
            waitForPictures();
            shot(u"post"_s, narrow);
            delete post;

            runTask(providers().read(postSyncProvider)->setSaved(runTask(providers().read(postsApiProvider)->post(withComments)), true));
            auto* saved = place(new SavedPostsScreen(window->root()));
            ASSERT_TRUE(waitFor([&] { return saved->model()->list().size() == 1; }));
            waitForPictures();
            shot(u"saved"_s, narrow);
            // The backend outlasts the window, so the save is taken back to let each look start
            // with nothing saved.
            runTask(providers().read(postSyncProvider)->setSaved(saved->model()->list().at(0), false));
            delete saved;

            const Post three = runTask(providers().read(postsApiProvider)->post(threePhotos));
            openPostMediaViewer(window->root(), providers(), three, three.images, 1);
            auto* viewer = window->root()->window()->findChild<ImageViewerScreen*>();
            ASSERT_NE(viewer, nullptr);
            ASSERT_TRUE(waitFor([&] {
                // The viewer opened at index 1, so the second photo's large picture is awaited. It
                // must really be shown; waitForPictures would also accept a failed one.
                auto* large = viewer->findChild<MediaImageView*>(u"large-"_s + three.images.at(1).image.id);
                return large && large->phase() == MediaImageView::Phase::shown;
            }));
            shot(u"viewer"_s, narrow);
            delete viewer;
        }
    }
    // A null image means the file is missing or can't be decoded. EXPECT lets the loop go on and
    // name every such path.
    for (const QString& path : shots) {
        const QImage image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
    }
}

} // namespace
} // namespace ravolin::test
