// The composer against the test backend: real photos compressed and uploaded in three
// steps, the post created, and what a failure, a retry-after and closing the screen
// leave; videos through fake video tools on a device that records them.
#include "core/async/completer.h"
#include "core/ui/form_error_text.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/feed/compose_video_picker.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_videos_folder.h"
#include "features/feed/ui/compose_post_screen.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/media/media_fixtures.h"
#include "features/media/media_pickers.h"
#include "media/media_area.h"
#include "posts/posts_area.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

// The photos the user picks: the paths it holds, or its failure; it records the limits asked.
class ScriptedPhotoPicker final : public PostPhotoPicker {
public:
    // Answers with the first of the same paths the gallery pick would give, or nullopt when there
    // are none.
    QCoro::Task<std::optional<QString>> takePhoto() override { co_return paths.isEmpty() ? std::nullopt : std::optional(paths.first()); }
    // Returns every path it holds even when there are more than limit, so cutting the surplus is
    // left to the composer. The limit is recorded before a failure is rethrown, so a pick that
    // fails is recorded too.
    QCoro::Task<QStringList> pickPhotos(int limit) override {
        limits << limit;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return paths;
    }

    QStringList paths;
    QList<int> limits;
    std::exception_ptr failure;
};

// The video the user picks from the gallery.
class ScriptedVideoPicker final : public ComposeVideoPicker {
public:
    QCoro::Task<std::optional<QString>> pickVideoFromGallery() override { co_return path; }
    // Unset until a test assigns it; a pick before that answers nullopt.
    std::optional<QString> path;
};

// Video tools over real files: a small MP4 as the compressed video and a JPEG frame;
// while the gate is closed, compressing waits.
class GatedVideoTools final : public VideoCompressService {
public:
    explicit GatedVideoTools(QString folder) : m_folder(std::move(folder)) {}

    // Gives the same 640 by 360 and 4200 for any path. The 4200 comes back as durationMs in the
    // body that begins the video's upload.
    QCoro::Task<std::optional<VideoInfo>> info(QString path) override { co_return VideoInfo{path, 640, 360, 4200}; }
    // Ignores the video it is given and always writes the sample MP4. The gate is looked at once,
    // at the start, so a test has to close it before the video is chosen.
    QCoro::Task<std::optional<VideoInfo>> compress(QString) override {
        if (gate) {
            const SharedFuture<void> opened = gate->future();
            // Suspends until the test completes the gate. The output is written after this point,
            // so no compressed file exists while the gate is closed.
            co_await opened;
        }
        // One counter serves both compress and thumbnail, so no name is used twice: a compress
        // followed by a thumbnail makes compressed-1.mp4 and frame-2.jpg.
        const QString output = QDir(m_folder).filePath(u"compressed-%1.mp4"_s.arg(++m_made));
        EXPECT_TRUE(writeFile(output, sampleMp4()));
        co_return VideoInfo{output, 640, 360, 4200};
    }
    QCoro::Task<std::optional<QString>> thumbnail(QString) override {
        const QString frame = QDir(m_folder).filePath(u"frame-%1.jpg"_s.arg(++m_made));
        EXPECT_TRUE(writeFile(frame, encodedJpeg(QSize(640, 360))));
        co_return frame;
    }

    // Empty means compress runs straight through. emplace() closes the gate and complete() on the
    // value opens it.
    std::optional<Completer<void>> gate;

private:
    QString m_folder;
    int m_made = 0;
};

// The pickers and tools are shared between the fixture and the window's providers, so a test can
// change what the next pick returns while the screen is already open. All files live under one
// temporary folder: photos holds the sources, tools what the video tools write, and post_videos
// the clips the composer keeps.
class ComposePostScreenTest : public FeedUiFixture {
protected:
    ComposePostScreenTest() {
        // The temporary folder starts out empty, so both subfolders are made before anything is
        // written into them. post_videos is left to the folder getter in openCompose.
        QDir().mkpath(dir.filePath(u"photos"_s));
        QDir().mkpath(dir.filePath(u"tools"_s));
        tools = std::make_shared<GatedVideoTools>(dir.filePath(u"tools"_s));
    }

    // With all four flags off the screen offers no camera and no video button;
    // DeviceCapabilities{} brings both. The screen is created as a child of the window's root, yet
    // a test may delete it to close it, because a QObject takes itself out of its parent when it
    // is destroyed.
    ComposePostScreen* openCompose(DeviceCapabilities capabilities = DeviceCapabilities{false, false, false, false}) {
        // Captured by value below: the getter is stored in the override and can be called after
        // this function has returned, when a reference to the local would dangle.
        const QString videos = dir.filePath(u"post_videos"_s);
        // The overrides go in with the window, before the screen is constructed, so the screen
        // finds the scripted pickers and tools from its first read.
        openWindow(PeopleLook{.size = QSize(600, 1000)},
                   {postPhotoPickerProvider.overrideWithValue(std::static_pointer_cast<PostPhotoPicker>(photos)),
                    composeVideoPickerProvider.overrideWithValue(std::static_pointer_cast<ComposeVideoPicker>(video)),
                    videoCompressServiceProvider.overrideWithValue(std::static_pointer_cast<VideoCompressService>(tools)),
                    postVideosFolder.overrideWithValue(FolderGetter([videos]() -> QCoro::Task<QString> {
                        // mkpath also succeeds when the folder is already there, so the getter can
                        // be called more than once.
                        QDir().mkpath(videos);
                        co_return videos;
                    })),
                    deviceCapabilitiesProvider.overrideWithValue(capabilities)});
        return place(new ComposePostScreen(window->root()));
    }

    // count photos of the user's own, as files.
    QStringList photoFiles(int count) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            // m_photos keeps rising across calls within a test, so two batches never overwrite
            // each other: photoFiles(7) makes photo-0-0 to photo-6-6, and the next call starts at
            // photo-7-0.
            const QString path = dir.filePath(u"photos/photo-%1-%2.jpg"_s.arg(m_photos++).arg(i));
            EXPECT_TRUE(writeFile(path, encodedJpeg(QSize(800, 600))));
            paths << path;
        }
        return paths;
    }

    // Replaces what the picker holds, so the paths must be set before the click that reads them. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    void pick(const QStringList& paths) {
        photos->paths = paths;
        ASSERT_TRUE(click(u"addPhotos"_s));
        ASSERT_TRUE(waitFor([&] { return true; }));
    }

    void type(const QString& text) {
        // Sets the whole text in one step instead of key by key, so the field's length limit is
        // met by a bulk change.
        shown<QPlainTextEdit>(u"postText"_s)->setPlainText(text);
        settle();
    }

    // The error line's text; empty while it is hidden.
    QString errorLine() {
        auto* line = shown<FormErrorText>(u"composeError"_s);
        return line ? line->text() : QString();
    }
    bool publishEnabled() { return shown<QPushButton>(u"publish"_s)->isEnabled(); }
    QString status() { return shown<ThemedText>(u"publishStatus"_s)->text(); }
    // Keeps only the POST bodies, since the feed may also read from this path. A request counts as
    // soon as the backend has received it, even while its answer is held back, which lets tests
    // wait for a create that is still in flight.
    QList<QJsonObject> creates() const {
        QList<QJsonObject> bodies;
        for (const testbackend::ReceivedRequest& request : backend.received(u"/v1/posts"_s)) {
            if (request.method == u"POST"_s) {
                bodies << request.json();
            }
        }
        return bodies;
    }
    // Each file begins with one POST here, so a photo adds two: itself and its thumbnail. A POST
    // answered with an error counts as well.
    int mediaBegun() const { return requestsOn(u"/v1/media"_s, u"POST"_s); }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedPhotoPicker> photos = std::make_shared<ScriptedPhotoPicker>();
    std::shared_ptr<ScriptedVideoPicker> video = std::make_shared<ScriptedVideoPicker>();
    // Has no initialiser of its own because it needs a path inside dir; the constructor body fills
    // it.
    std::shared_ptr<GatedVideoTools> tools;

private:
    int m_photos = 0;
};

TEST_F(ComposePostScreenTest, ATextOnlyPostShowsPostingWithABarWithoutValueAndSendsNoImages) {
    ComposePostScreen* compose = openCompose();
    // The feed page is loaded and listened to before publishing, so the last checks look at a page
    // that was already there when the post was created.
    const Subscription feed = providers().listen(postsPageProvider(std::nullopt), [](const auto&, const auto&) {});
    ASSERT_TRUE(waitFor([&] { return providers().read(postsPageProvider(std::nullopt)).hasValue(); }));
    type(u"  Hello there  "_s);
    // Holding the create's answer for one second of fake time keeps the publish in flight, so its
    // status, bar and disabled field can be checked before the clock moves.
    backend.failNext(Fault::delayed(u"/v1/posts"_s, 1s));
    ASSERT_TRUE(click(u"publish"_s));
    ASSERT_TRUE(waitFor([&] { return creates().size() == 1; }));
    EXPECT_EQ(status(), u"Posting…"_s);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy bar without a value.
    EXPECT_EQ(shown<QProgressBar>(u"publishProgress"_s)->maximum(), 0);
    EXPECT_FALSE(shown<QPlainTextEdit>(u"postText"_s)->isEnabled());

    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return window->navigations.contains(u"pop"_s); }));
    const QJsonObject body = creates().at(0);
    EXPECT_EQ(body.value(u"text"_s), u"Hello there"_s);
    EXPECT_EQ(body.value(u"visibility"_s), u"FRIENDS"_s);
    // Checked apart from emptiness, because toArray() gives an empty array for a missing key too.
    EXPECT_TRUE(body.value(u"images"_s).isArray());
    EXPECT_TRUE(body.value(u"images"_s).toArray().isEmpty());
    const PostsPage& page = providers().read(postsPageProvider(std::nullopt)).value();
    ASSERT_FALSE(page.posts.isEmpty());
    EXPECT_EQ(page.posts.at(0).text, u"Hello there"_s);
    // The pop was only recorded by the window, so the screen still exists here and must have gone
    // back to having no step.
    EXPECT_FALSE(compose->progress().step().has_value());
}

TEST_F(ComposePostScreenTest, OnTheDesktopPhotosAloneMakeAPostWithoutTextAndOnlyMeIsSent) {
    openCompose();
    EXPECT_NE(shown(u"addPhotos"_s), nullptr);
    EXPECT_EQ(shown(u"takePhoto"_s), nullptr);
    EXPECT_EQ(shown(u"addVideo"_s), nullptr);
    EXPECT_FALSE(publishEnabled());
    pick(photoFiles(2));
    EXPECT_EQ(shown<ThemedText>(u"photoCount"_s)->text(), u"2/10"_s);
    EXPECT_NE(shown(u"draft-1"_s), nullptr);
    EXPECT_TRUE(publishEnabled());
    ASSERT_TRUE(click(u"segment-ONLY_ME"_s));
    ASSERT_TRUE(click(u"publish"_s));
    ASSERT_TRUE(waitFor([&] { return window->navigations.contains(u"pop"_s); }));
    const QJsonObject body = creates().at(0);
    // A post without text leaves the key out altogether; an empty string would fail here.
    EXPECT_FALSE(body.contains(u"text"_s));
    EXPECT_EQ(body.value(u"visibility"_s), u"ONLY_ME"_s);
    EXPECT_EQ(body.value(u"images"_s).toArray().size(), 2);
    // Each photo went as a photo and a thumbnail.
    EXPECT_EQ(mediaBegun(), 4);
}

// Two separate rules are checked: Post is enabled for any text that is not blank, while the length
// is judged when it is pressed. Text over the limit therefore leaves the button ready, shows the
// error and sends nothing.
TEST_F(ComposePostScreenTest, TheTextCountsCodePointsAfterTrimmingAndBlankTextIsNoPost) {
    struct Case {
        QString text;
        bool enabled;
        bool sent;
    };
    const QString limit(2000, u'a');
    // 2000 characters as the user sees them, 2001 code points: an accent joins its letter.
    const QString overLimit = QString(1999, u'a') + u"e\u0301"_s;
    const Case cases[] = {
        {u"   \n  "_s, false, false},
        {limit, true, true},
        {overLimit, true, false},
    };
    for (const Case& c : cases) {
        // Without this the create sent by the 2000 character case would still be in the log, and
        // the over-limit case could not expect an empty one.
        backend.clearReceived();
        ComposePostScreen* compose = openCompose();
        type(c.text);
        EXPECT_EQ(publishEnabled(), c.enabled) << c.text.size();
        if (!c.enabled) {
            continue;
        }
        ASSERT_TRUE(click(u"publish"_s));
        if (c.sent) {
            ASSERT_TRUE(waitFor([&] { return window->navigations.contains(u"pop"_s); }));
            EXPECT_EQ(creates().at(0).value(u"text"_s), limit);
        } else {
            settle();
            EXPECT_TRUE(creates().isEmpty());
            EXPECT_EQ(errorLine(), u"The text can be at most 2000 characters"_s);
            // No cooldown: Post stays ready.
            EXPECT_TRUE(publishEnabled());
        }
        (void)compose;
    }
    // The field itself stops at 2000 characters.
    openCompose();
    type(QString(2005, u'b'));
    EXPECT_EQ(shown<QPlainTextEdit>(u"postText"_s)->toPlainText().size(), 2000);
}

TEST_F(ComposePostScreenTest, TwelvePhotosPickedWithThreePlacesLeftAddTheFirstThree) {
    ComposePostScreen* compose = openCompose();
    pick(photoFiles(7));
    const QStringList twelve = photoFiles(12);
    pick(twelve);
    // Seven photos leave 10 - 7 = 3 places, so the second pick asks for 3. The picker still
    // returns all twelve, and the item at index 9 must be the third of them: 7 + 2 = 9.
    EXPECT_EQ(photos->limits, (QList<int>{10, 3}));
    ASSERT_EQ(compose->items().size(), 10);
    EXPECT_EQ(compose->items().at(9)->imagePath, twelve.at(2));
    EXPECT_FALSE(shown<QPushButton>(u"addPhotos"_s)->isEnabled());
    EXPECT_EQ(shown<ThemedText>(u"photoCount"_s)->text(), u"10/10"_s);
}

TEST_F(ComposePostScreenTest, APublishAfterAFailureSkipsWhatWasUploadedAndRedoesAPhotoHalfUploaded) {
    ComposePostScreen* compose = openCompose();
    pick(photoFiles(2));
    // The first photo and the second's full image go up; its thumbnail fails.
    testbackend::Fault pass;
    // This fault alters no answer; it is used up by three POSTs, which moves the failure queued
    // after it to the fourth, the second photo's thumbnail.
    pass.path = u"/v1/media"_s;
    pass.method = u"POST"_s;
    pass.count = 3;
    backend.failNext(pass);
    backend.failNext(Fault::failing(u"/v1/media"_s, 500, u"UPLOAD_FAILED"_s));
    ASSERT_TRUE(click(u"publish"_s));
    ASSERT_TRUE(waitFor([&] { return !errorLine().isEmpty(); }));
    EXPECT_TRUE(compose->items().at(0)->isUploaded());
    // The full image did reach the backend, but its id is not kept without the thumbnail's, so the
    // next attempt sends both files again.
    EXPECT_FALSE(compose->items().at(1)->imageId.has_value());
    EXPECT_FALSE(compose->items().at(1)->thumbId.has_value());
    EXPECT_TRUE(creates().isEmpty());
    const QString firstImage = *compose->items().at(0)->imageId;

    // The next attempt starts at one of two and uploads the second photo's two files.
    backend.failNext(Fault::delayed(u"/v1/media"_s, 1s));
    ASSERT_TRUE(click(u"publish"_s));
    // The first attempt made four POSTs, three that passed and one that failed, so the fifth is
    // the retry's first. Its delayed answer holds the screen at 1/2 long enough to read; the
    // second photo's other file brings the total to 6.
    ASSERT_TRUE(waitFor([&] { return mediaBegun() == 5; }));
    EXPECT_EQ(status(), u"Sending photos 1/2"_s);
    EXPECT_EQ(errorLine(), QString());
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return window->navigations.contains(u"pop"_s); }));
    EXPECT_EQ(mediaBegun(), 6);
    const QJsonArray images = creates().at(0).value(u"images"_s).toArray();
    ASSERT_EQ(images.size(), 2);
    // The id from the first attempt is used again, and the photos stay in the order they were
    // picked.
    EXPECT_EQ(images.at(0).toObject().value(u"imageId"_s), firstImage);
}

TEST_F(ComposePostScreenTest, ClosingWhileAPhotoUploadsSendsNothingMore) {
    ComposePostScreen* compose = openCompose();
    pick(photoFiles(2));
    backend.failNext(Fault::delayed(u"/v1/media"_s, 5s));
    ASSERT_TRUE(click(u"publish"_s));
    ASSERT_TRUE(waitFor([&] { return mediaBegun() == 1; }));
    // Destroys the screen while its publish is still waiting for the answer to the first POST.
    delete compose;
    settle();
    time->advance(5s);
    settle();
    // Waits until the late answer has really been let go. Counting requests before that would pass
    // even if the closed screen went on uploading afterwards.
    ASSERT_TRUE(waitFor([&] { return backend.heldAnswers() == 0; }));
    settle();
    EXPECT_EQ(mediaBegun(), 1);
    EXPECT_TRUE(creates().isEmpty());
}

TEST_F(ComposePostScreenTest, ARetryAfterKeepsPostDisabledUntilItHasRunOut) {
    openCompose();
    type(u"Hi"_s);
    Fault tooMany = Fault::failing(u"/v1/posts"_s, 429, u"RATE_LIMITED"_s);
    tooMany.retryAfterSeconds = 30;
    backend.failNext(tooMany);
    ASSERT_TRUE(click(u"publish"_s));
    ASSERT_TRUE(waitFor([&] { return !errorLine().isEmpty(); }));
    EXPECT_EQ(errorLine(), u"Too many attempts. Please wait a moment."_s);
    EXPECT_FALSE(publishEnabled());
    // One second short of the 30 the backend asked for, Post must still be disabled; the next
    // second reaches the limit exactly and enables it.
    time->advance(29s);
    settle();
    EXPECT_FALSE(publishEnabled());
    time->advance(1s);
    settle();
    EXPECT_TRUE(publishEnabled());
}

TEST_F(ComposePostScreenTest, AVideoBeingPreparedCountsAgainstTheTenAndShowsASpinner) {
    ComposePostScreen* compose = openCompose(DeviceCapabilities{});
    EXPECT_NE(shown(u"takePhoto"_s), nullptr);
    pick(photoFiles(9));
    video->path = dir.filePath(u"photos/clip.mp4"_s);
    ASSERT_TRUE(writeFile(*video->path, sampleMp4()));
    // Closed before the click, because compress checks the gate only when it starts.
    tools->gate.emplace();
    ASSERT_TRUE(click(u"addVideo"_s));
    ASSERT_TRUE(click(u"videoGallery"_s));
    ASSERT_TRUE(waitFor([&] { return compose->preparingVideos() == 1; }));
    // The counter shows finished items only, so it stays at 9 while the clip already holds the
    // tenth place. That is why the buttons that add something are disabled, and Post with them.
    EXPECT_EQ(shown<ThemedText>(u"photoCount"_s)->text(), u"9/10"_s);
    EXPECT_NE(shown(u"preparingVideo"_s), nullptr);
    for (const QString& key : {u"addPhotos"_s, u"takePhoto"_s, u"addVideo"_s, u"publish"_s}) {
        EXPECT_FALSE(shown<QPushButton>(key)->isEnabled()) << key.toStdString();
    }

    tools->gate->complete();
    ASSERT_TRUE(waitFor([&] { return compose->items().size() == 10; }));
    const std::shared_ptr<ComposeItem> clip = compose->items().at(9);
    ASSERT_TRUE(clip->video.has_value());
    EXPECT_EQ(shown(u"preparingVideo"_s), nullptr);
    EXPECT_TRUE(QFileInfo::exists(clip->video->path));
    // The tools wrote their output to the tools folder, so a path in post_videos shows that the
    // composer keeps the clip in its own folder.
    EXPECT_EQ(QFileInfo(clip->video->path).absolutePath(), dir.filePath(u"post_videos"_s));
}

TEST_F(ComposePostScreenTest, AVideoUploadsThumbnailThenVideoAndClosingMidPublishAddsNothingAndDeletesItsFiles) {
    ComposePostScreen* compose = openCompose(DeviceCapabilities{});
    const Subscription feed = providers().listen(postsPageProvider(std::nullopt), [](const auto&, const auto&) {});
    ASSERT_TRUE(waitFor([&] { return providers().read(postsPageProvider(std::nullopt)).hasValue(); }));
    video->path = dir.filePath(u"photos/clip.mp4"_s);
    ASSERT_TRUE(writeFile(*video->path, sampleMp4()));
    ASSERT_TRUE(click(u"addVideo"_s));
    ASSERT_TRUE(click(u"videoGallery"_s));
    ASSERT_TRUE(waitFor([&] { return compose->items().size() == 1; }));
    // Copied while the screen is alive, since compose cannot be asked for the paths once it is
    // deleted.
    const PreparedAttachment prepared = *compose->items().at(0)->video;

    // Delays the create, not an upload, so both files are already up and the screen closes during
    // the very last step.
    backend.failNext(Fault::delayed(u"/v1/posts"_s, 5s));
    ASSERT_TRUE(click(u"publish"_s));
    ASSERT_TRUE(waitFor([&] { return creates().size() == 1; }));
    // The thumbnail went first, as an image; then the video with its length.
    const QList<testbackend::ReceivedRequest> begun = backend.received(u"/v1/media"_s);
    ASSERT_EQ(begun.size(), 2);
    EXPECT_EQ(begun.at(0).json().value(u"kind"_s), u"IMAGE"_s);
    EXPECT_EQ(begun.at(1).json().value(u"kind"_s), u"VIDEO"_s);
    EXPECT_EQ(begun.at(1).json().value(u"durationMs"_s), 4200);

    delete compose;
    settle();
    time->advance(5s);
    // The files are not expected to be gone at once after the delete, so their removal is waited
    // for.
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(prepared.path) && !QFileInfo::exists(*prepared.thumbPath); }));
    settle();
    // The backend did receive the create, so a late answer could still put the post into this
    // page; it would be recognised by its single image.
    for (const Post& post : providers().read(postsPageProvider(std::nullopt)).value().posts.items()) {
        EXPECT_FALSE(post.images.size() == 1) << "a post added after its screen closed";
    }
    EXPECT_EQ(window->snacks().currentText(), QString());
    EXPECT_FALSE(window->navigations.contains(u"pop"_s));
}

} // namespace
} // namespace ravolin::test
