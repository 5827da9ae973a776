/*
 * Tests how picked photos, files and videos are turned into attachments ready for sending:
 * checked, re-encoded or copied into a target folder under a fresh name, and given a thumbnail
 * where they are pictures. Photos go through the desktop image compressor, while videos go through
 * a scripted fake that writes real files and records its calls. Tests set the fake's fields, run
 * prepare or refusal, then look at the result, the files on disk, the recorded calls and the
 * captured log. Several tests cover cleanup, since intermediate files must go and the user's own
 * must stay. The last two test temporary-file deletion and the text forms of refusals.
 */
#include "core/async/run_task.h"
#include "features/media/chat_media_preparer.h"
#include "features/media/temporary_files.h"
#include "media_fixtures.h"
#include "support/boom.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Video tools over real files: compress writes an MP4 of a chosen length (mostly a
// sparse media box) with metadata inside, thumbnail writes a JPEG frame.
class FakeVideoTools final : public VideoCompressService {
public:
    explicit FakeVideoTools(QString folder) : m_folder(std::move(folder)) {}

    // What info() answers for any path. Emptying it makes the source look like something the tools
    // cannot describe.
    std::optional<VideoInfo> source = VideoInfo{{}, 1920, 1080, 60'000};
    // Length of the whole output file, headers included. It must exceed the boxes written in front
    // of the media box and fit the 32-bit size field below.
    qint64 compressedBytes = 4096;
    qint64 compressedDurationMs = 60'000;
    bool compressFails = false;
    // compress fails for a file of this name only.
    QString compressFailsFor;
    bool compressAnswersNothing = false;
    bool compressWritesGarbage = false;
    bool thumbnailAnswersNothing = false;
    // While set, compress waits for it.
    std::optional<Completer<void>> gate;
    // Records the calls in order with the bare file name, such as "info clip.mov", so tests can
    // check which steps ran and which were skipped.
    QStringList calls;
    // Paths of the outputs and frames written so far. Tests walk this list to see that the
    // preparer deleted them.
    QStringList made;

    QCoro::Task<std::optional<VideoInfo>> info(QString path) override {
        calls << u"info "_s + QFileInfo(path).fileName();
        co_return source;
    }
    QCoro::Task<std::optional<VideoInfo>> compress(QString path) override {
        calls << u"compress "_s + QFileInfo(path).fileName();
        if (gate) {
            // The wait comes before the failure switches, so a compression set to fail also holds
            // its turn until the gate opens. Once completed, the gate stays set and later calls
            // pass straight through.
            const SharedFuture<void> opened = gate->future();
            co_await opened;
        }
        // Failing here, or answering nothing below, happens before a file is written, so these
        // cases leave no output to delete.
        if (compressFails || QFileInfo(path).fileName() == compressFailsFor) {
            throw Boom();
        }
        if (compressAnswersNothing) {
            co_return std::nullopt;
        }
        // The number comes from the shared list, so names do not repeat: a first run writes
        // compressed-0.mp4 and then frame-1.jpg.
        const QString output = QDir(m_folder).filePath(u"compressed-%1.mp4"_s.arg(made.size()));
        // The udta box inside moov carries a recognisable text that stands for metadata. The
        // stripping test searches the prepared copy for it.
        const QByteArray head = mp4Box("ftyp", "isom") + mp4Box("moov", mp4MovieHeader(1000) + mp4Box("udta", "+47.3769+008.5417/"));
        QByteArray mdat(8, '\0');
        // An MP4 box starts with a 4-byte big-endian size followed by a 4-byte type. The size
        // covers what is left after the first boxes, so the media box ends exactly at
        // compressedBytes.
        qToBigEndian<quint32>(quint32(compressedBytes - head.size()), mdat.data());
        mdat.replace(4, 4, "mdat");
        // EXPECT is used because ASSERT expands to a plain return, which a coroutine does not
        // allow.
        EXPECT_TRUE(writeFile(output, compressWritesGarbage ? QByteArray("not a video") : head + mdat));
        if (!compressWritesGarbage) {
            QFile file(output);
            // Growing the file by resize fills it with zeros without writing them, which keeps a
            // 50 MiB video cheap. The garbage output keeps its few bytes.
            EXPECT_TRUE(file.resize(compressedBytes));
        }
        made << output;
        // Reports 1280 by 720 whatever the source says, which lets tests tell whether a result was
        // taken from the output or from the original.
        co_return VideoInfo{output, 1280, 720, compressedDurationMs};
    }
    QCoro::Task<std::optional<QString>> thumbnail(QString path) override {
        calls << u"thumbnail"_s;
        if (thumbnailAnswersNothing) {
            co_return std::nullopt;
        }
        const QString frame = QDir(m_folder).filePath(u"frame-%1.jpg"_s.arg(made.size()));
        EXPECT_TRUE(writeFile(frame, encodedJpeg(QSize(640, 360))));
        made << frame;
        co_return frame;
    }
    QCoro::Task<> reset() override {
        calls << u"reset"_s;
        co_return;
    }

private:
    QString m_folder;
};

// Lays out a small home, cache and support tree below one temporary folder and builds preparers
// over it. The fake video tools are shared between the preparers of a test, so their settings and
// recorded calls carry over from one prepare to the next.
class ChatMediaPreparerTest : public ::testing::Test {
protected:
    ChatMediaPreparerTest() { QDir().mkpath(toolsFolder()); }

    QString outbox() const { return dir.filePath(u"support/chat_outbox"_s); }
    QString temporary() const { return dir.filePath(u"cache/tmp"_s); }
    QString toolsFolder() const { return dir.filePath(u"tools"_s); }
    QString userFile(const QString& name) const { return dir.filePath(u"home/Documents/"_s + name); }

    ChatMediaPreparer preparer(std::shared_ptr<VideoCompressService> tools, const QString& target) const {
        // The path is copied into the lambda because the preparer asks for the folder later, after
        // this function has returned. The folder is created when it is asked for.
        const QString tmp = temporary();
        return ChatMediaPreparer(std::make_shared<ImageCompressService>(std::make_shared<DesktopImageCompressor>()), std::move(tools),
                                 fixedFolderGetter(target), [tmp]() -> QCoro::Task<QString> {
                                     QDir().mkpath(tmp);
                                     co_return tmp;
                                 });
    }
    ChatMediaPreparer chatPreparer() const { return preparer(videos, outbox()); }

    // A new preparer is made for each call. The temporary lives until the end of the full
    // expression, thus until runTask has finished with it.
    PreparedAttachment prepare(const PickedMedia& item) { return runTask(chatPreparer().prepare(item), std::chrono::seconds(60)); }
    // Gives the reason of a refusal, or nothing when the item was prepared. An exception of
    // another type is not caught and fails the test.
    std::optional<AttachmentProblem> refusal(const PickedMedia& item) {
        try {
            prepare(item);
        } catch (const AttachmentRefused& refused) {
            return refused.problem();
        }
        return std::nullopt;
    }
    // A folder that does not exist yet lists as empty, so this also works before the first
    // successful prepare.
    QStringList outboxFiles() const { return QDir(outbox()).entryList(QDir::Files); }
    static void makeSparse(const QString& path, qint64 size) {
        // ASSERT leaves only this helper when it fails. The test itself is marked as failed but
        // continues.
        ASSERT_TRUE(writeFile(path, {}));
        QFile file(path);
        ASSERT_TRUE(file.resize(size));
    }

    // Must stay above the video tools, whose initializer calls toolsFolder() and so needs this
    // folder to exist.
    QTemporaryDir dir;
    std::shared_ptr<FakeVideoTools> videos = std::make_shared<FakeVideoTools>(toolsFolder());
};

// A random UUID in lower case: the third group starts with the version digit 4, the fourth with 8,
// 9, a or b. The ending is .jpg, .mp4 or absent.
const QRegularExpression kFreshName(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}(\\.jpg|\\.mp4)?$"_s);

} // namespace

TEST_F(ChatMediaPreparerTest, PhotosBecomeAMainJpegAndAThumbnailOfTheirOwn) {
    const QString picked = userFile(u"holiday.jpg"_s);
    // An Exif segment is put into the picked photo so that its absence from both results means
    // something.
    const QByteArray original = withSegmentsAfterStart(encodedJpeg(QSize(1000, 800)), {exifSegment(1)});
    ASSERT_TRUE(writeFile(picked, original));

    const PreparedAttachment photo = prepare(PickedPhoto{picked});

    EXPECT_EQ(photo.kind, ChatMediaKind::image);
    EXPECT_EQ(photo.mime, u"image/jpeg"_s);
    EXPECT_EQ(photo.width, 1000);
    EXPECT_EQ(photo.height, 800);
    // The thumbnail keeps the proportions with 400 as its longer side: 1000 by 800 is scaled by
    // 0.4 to 400 by 320.
    EXPECT_EQ(photo.thumbWidth, 400);
    EXPECT_EQ(photo.thumbHeight, 320);
    for (const auto& [path, size] : {std::pair{photo.path, photo.size}, std::pair{*photo.thumbPath, *photo.thumbSize}}) {
        const QFileInfo file(path);
        EXPECT_EQ(file.absolutePath(), outbox());
        EXPECT_TRUE(kFreshName.match(file.fileName()).hasMatch()) << file.fileName().toStdString();
        EXPECT_TRUE(file.fileName().endsWith(u".jpg"_s));
        EXPECT_EQ(file.size(), size);
        EXPECT_EQ(unixMode(path), 0600);
        EXPECT_FALSE(readFile(path).contains("Exif"));
    }
    EXPECT_EQ(unixMode(outbox()), 0700);
    // The user's own file is only read.
    EXPECT_EQ(readFile(picked), original);

    // A photo no larger than a thumbnail is written twice, under two names.
    const QString small = userFile(u"small.jpg"_s);
    ASSERT_TRUE(writeFile(small, encodedJpeg(QSize(300, 200))));
    const PreparedAttachment smallPhoto = prepare(PickedPhoto{small});
    EXPECT_NE(smallPhoto.path, smallPhoto.thumbPath);
    // At 300 by 200 the photo is already within the thumbnail limit, so it is not enlarged and
    // both files hold the same bytes. Separate names let either one be deleted without losing the
    // other.
    EXPECT_EQ(readFile(smallPhoto.path), readFile(*smallPhoto.thumbPath));
    EXPECT_EQ(smallPhoto.thumbWidth, 300);
    EXPECT_EQ(smallPhoto.thumbHeight, 200);
}

TEST_F(ChatMediaPreparerTest, PhotosThatDoNotDecodeAreUnreadable) {
    LogCapture log;
    const QString picked = userFile(u"broken.jpg"_s);
    ASSERT_TRUE(writeFile(picked, "not a photo at all"));
    EXPECT_EQ(refusal(PickedPhoto{picked}), AttachmentProblem::unreadable);
    EXPECT_EQ(refusal(PickedPhoto{userFile(u"gone.jpg"_s)}), AttachmentProblem::unreadable);
    // The log names the type of the error and not the path that was picked. A damaged photo and an
    // absent one differ here, though both are refused as unreadable.
    EXPECT_EQ(log.lines(), (QStringList{u"chat media not prepared (ImageUnreadable)"_s, u"chat media not prepared (FileSystemError)"_s}));
    EXPECT_TRUE(outboxFiles().isEmpty());
}

TEST_F(ChatMediaPreparerTest, FilesAreCheckedBeforeTheyAreReadThenCopiedUnderAFreshName) {
    const QString report = userFile(u"report.PDF"_s);
    ASSERT_TRUE(writeFile(report, "%PDF-1.7 report"));
    const PreparedAttachment file = prepare(PickedFile{report, u"report.PDF"_s});
    EXPECT_EQ(file.kind, ChatMediaKind::file);
    EXPECT_EQ(file.name, u"report.PDF"_s);
    EXPECT_EQ(file.mime, u"application/pdf"_s);
    EXPECT_EQ(file.size, 15);
    EXPECT_TRUE(kFreshName.match(QFileInfo(file.path).fileName()).hasMatch());
    // The stored copy has no extension at all. The user's name travels separately in the name
    // field, and the type in mime is found despite the upper-case PDF.
    EXPECT_FALSE(QFileInfo(file.path).fileName().contains(u'.'));
    EXPECT_EQ(readFile(file.path), readFile(report));
    EXPECT_EQ(unixMode(file.path), 0600);

    const QString hiddenName = userFile(u"odd"_s);
    ASSERT_TRUE(writeFile(hiddenName, "x"));
    // Invisible characters, blanks and leading dots do not count as a name. Nothing is left of
    // this one, so it becomes "file", while ..notes.txt below loses only its dots.
    EXPECT_EQ(prepare(PickedFile{hiddenName, u"\u200B. .\u202E"_s}).name, u"file"_s);
    EXPECT_EQ(prepare(PickedFile{hiddenName, u"..notes.txt"_s}).name, u"notes.txt"_s);
}

TEST_F(ChatMediaPreparerTest, FilesAreRefusedByNameSizeOrContent) {
    const QString exact = userFile(u"exact.bin"_s);
    makeSparse(exact, ChatMediaPreparer::kMaxFileBytes);
    // The limit is inclusive: exactly 26,214,400 bytes pass, and the table below refuses one byte
    // more.
    EXPECT_EQ(prepare(PickedFile{exact, u"exact.bin"_s}).size, 26'214'400);
    const QString over = userFile(u"over.bin"_s);
    makeSparse(over, ChatMediaPreparer::kMaxFileBytes + 1);
    const QString empty = userFile(u"empty.txt"_s);
    makeSparse(empty, 0);
    // Counted after the one successful copy, so comparing again at the end reveals any file a
    // refused item left behind.
    const int copied = outboxFiles().size();

    const struct {
        const char* name;
        PickedFile item;
        AttachmentProblem problem;
    } cases[] = {
        {"one byte over", {over, u"over.bin"_s}, AttachmentProblem::fileTooBig},
        {"empty", {empty, u"empty.txt"_s}, AttachmentProblem::unreadable},
        {"a program", {exact, u"setup.exe"_s}, AttachmentProblem::fileNotAllowed},
        {"a script behind a blank", {exact, u"script.JS "_s}, AttachmentProblem::fileNotAllowed},
        {"a zero-width space inside the extension", {exact, u"a.e\u200Bxe"_s}, AttachmentProblem::fileNotAllowed},
        {"a dot, a zero-width space and exe", {exact, u".\u200Bexe"_s}, AttachmentProblem::fileNotAllowed},
        // The name is checked before anything is read: a missing blocked file is still blocked.
        {"a missing program", {userFile(u"none"_s), u"setup.exe"_s}, AttachmentProblem::fileNotAllowed},
        {"a missing file", {userFile(u"none"_s), u"none.txt"_s}, AttachmentProblem::unreadable},
        {"a folder", {userFile({}), u"Documents"_s}, AttachmentProblem::unreadable},
    };
    // The blocked names mostly point at exact.bin, which was accepted above under its own name.
    // Size and content are therefore ruled out as the reason for refusing them.
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.item), c.problem) << c.name;
    }
    EXPECT_EQ(outboxFiles().size(), copied);
}

TEST_F(ChatMediaPreparerTest, VideosAreCompressedStrippedAndGivenAThumbnail) {
    const QString picked = userFile(u"clip.mov"_s);
    ASSERT_TRUE(writeFile(picked, "the user's video"));
    // Both values sit exactly on their limits, 180,000 ms and 52,428,800 bytes, and must still be
    // accepted.
    videos->source->durationMs = 180'000;
    videos->compressedBytes = ChatMediaPreparer::kMaxVideoBytes;

    const PreparedAttachment video = prepare(PickedVideo{picked});

    EXPECT_EQ(video.kind, ChatMediaKind::video);
    EXPECT_EQ(video.mime, u"video/mp4"_s);
    EXPECT_EQ(video.size, 52'428'800);
    // Dimensions and duration describe the compressed output, not the source of 1920 by 1080 and
    // 180,000 ms.
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(video.height, 720);
    EXPECT_EQ(video.durationMs, 60'000);
    EXPECT_EQ(video.thumbWidth, 400);
    // The 640 by 360 frame is scaled by 0.625 to 400 by 225.
    EXPECT_EQ(video.thumbHeight, 225);
    EXPECT_TRUE(QFileInfo(video.path).fileName().endsWith(u".mp4"_s));
    EXPECT_EQ(QFileInfo(video.path).absolutePath(), outbox());
    QFile copy(video.path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The first 200 bytes are enough, since the header boxes come before the media box and the
    // rest is zeros.
    const QByteArray head = copy.read(200);
    EXPECT_FALSE(head.contains("+47.3769"));
    // A free box is one that MP4 readers skip. Together with the unchanged file size it shows that
    // the metadata is blanked in place, without moving what follows.
    EXPECT_TRUE(head.contains("free"));
    EXPECT_EQ(unixMode(video.path), 0600);
    // The compressor's output and frame are gone; the user's file stays.
    for (const QString& made : videos->made) {
        EXPECT_FALSE(QFileInfo::exists(made)) << made.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(picked));
    // The source is examined before it is compressed, and a successful run needs no reset.
    EXPECT_EQ(videos->calls, (QStringList{u"info clip.mov"_s, u"compress clip.mov"_s, u"thumbnail"_s}));
}

TEST_F(ChatMediaPreparerTest, VideoLimitsAndReportedDurations) {
    const QString picked = userFile(u"clip.mp4"_s);
    ASSERT_TRUE(writeFile(picked, "video"));

    videos->source->durationMs = 180'001;
    EXPECT_EQ(refusal(PickedVideo{picked}), AttachmentProblem::videoTooLong);
    // One millisecond over the limit is refused on the answer of info alone, before any time goes
    // into compressing.
    EXPECT_EQ(videos->calls, QStringList{u"info clip.mp4"_s});

    videos->source->durationMs = 1000;
    videos->compressedBytes = ChatMediaPreparer::kMaxVideoBytes + 1;
    EXPECT_EQ(refusal(PickedVideo{picked}), AttachmentProblem::videoTooBig);
    EXPECT_FALSE(QFileInfo::exists(videos->made.last()));

    videos->compressedBytes = 4096;
    videos->compressedDurationMs = 0;
    // The reported duration is kept between 1 and 180,000 ms: an output claiming 0 becomes 1, and
    // one claiming 200,000 becomes 180,000.
    EXPECT_EQ(prepare(PickedVideo{picked}).durationMs, 1);
    videos->compressedDurationMs = 200'000;
    EXPECT_EQ(prepare(PickedVideo{picked}).durationMs, 180'000);
    // Only the two accepted videos are in the outbox; the one that was too big left no copy.
    EXPECT_EQ(outboxFiles().filter(u".mp4"_s).size(), 2);
}

TEST_F(ChatMediaPreparerTest, VideoFailuresDeleteWhatTheyMadeAndResetTheCompressor) {
    LogCapture log;
    const QString picked = userFile(u"clip.mp4"_s);
    ASSERT_TRUE(writeFile(picked, "video"));

    videos->source.reset();
    EXPECT_EQ(refusal(PickedVideo{picked}), AttachmentProblem::videoNotSendable);
    videos->source = VideoInfo{{}, 640, 480, 1000};

    videos->compressFails = true;
    EXPECT_EQ(refusal(PickedVideo{picked}), AttachmentProblem::videoNotSendable);
    videos->compressFails = false;
    videos->compressAnswersNothing = true;
    EXPECT_EQ(refusal(PickedVideo{picked}), AttachmentProblem::videoNotSendable);
    // The two resets belong to the compression that threw and the one that answered nothing. A
    // source that info cannot describe is refused earlier and needs none.
    EXPECT_EQ(videos->calls.count(u"reset"_s), 2);
    videos->compressAnswersNothing = false;

    videos->thumbnailAnswersNothing = true;
    EXPECT_EQ(refusal(PickedVideo{picked}), AttachmentProblem::videoNotSendable);
    videos->thumbnailAnswersNothing = false;

    // Output that is no MP4: the copy made of it goes too.
    videos->compressWritesGarbage = true;
    EXPECT_EQ(refusal(PickedVideo{picked}), AttachmentProblem::videoNotSendable);

    for (const QString& made : videos->made) {
        EXPECT_FALSE(QFileInfo::exists(made)) << made.toStdString();
    }
    EXPECT_TRUE(outboxFiles().filter(u".mp4"_s).isEmpty());
    // Only thrown errors are logged. The three steps that merely answered nothing refuse the video
    // without a log line.
    EXPECT_EQ(log.lines(), (QStringList{u"chat media not prepared (Boom)"_s, u"chat media not prepared (Mp4Unreadable)"_s}));
}

TEST_F(ChatMediaPreparerTest, VideosOfOneCompressorTakeTurnsAcrossPreparers) {
    const QString first = userFile(u"first.mp4"_s);
    const QString second = userFile(u"second.mp4"_s);
    ASSERT_TRUE(writeFile(first, "1"));
    ASSERT_TRUE(writeFile(second, "2"));
    // Both preparers share one compressor object but have different target folders, so the
    // turn-taking must hang on the compressor and not on the preparer. They are declared before
    // the tasks and outlive them.
    const ChatMediaPreparer chat = chatPreparer();
    const ChatMediaPreparer post = preparer(videos, dir.filePath(u"cache/post_videos"_s));
    videos->gate.emplace();
    videos->compressFailsFor = u"first.mp4"_s;

    std::optional<AttachmentProblem> firstOutcome;
    // Takes the task over and reports its outcome through done, with nothing standing for success.
    // A refusal is handled inside, so running the task later does not throw it again.
    auto run = [](QCoro::Task<PreparedAttachment> task, std::function<void(std::optional<AttachmentProblem>)> done) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            done(std::nullopt);
        } catch (const AttachmentRefused& refused) {
            done(refused.problem());
        }
    };
    auto a = run(chat.prepare(PickedVideo{first}), [&](auto problem) { firstOutcome = problem; });
    auto b = run(post.prepare(PickedVideo{second}), [&](auto) {});
    // Two turns of the event loop give the second video the chance to start. The recorded calls
    // show that it has not even reached info while the first one waits at the gate.
    runTask(nextTurn());
    runTask(nextTurn());
    EXPECT_EQ(videos->calls, (QStringList{u"info first.mp4"_s, u"compress first.mp4"_s}));

    videos->gate->complete();
    runTask(std::move(a), std::chrono::seconds(30));
    runTask(std::move(b), std::chrono::seconds(30));
    EXPECT_EQ(firstOutcome, AttachmentProblem::videoNotSendable);
    // The failed first video resets the compressor before the second begins. A failure therefore
    // both hands on the turn and leaves the compressor ready.
    EXPECT_EQ(videos->calls,
              (QStringList{u"info first.mp4"_s, u"compress first.mp4"_s, u"reset"_s, u"info second.mp4"_s, u"compress second.mp4"_s,
                           u"thumbnail"_s}));
    EXPECT_EQ(QDir(dir.filePath(u"cache/post_videos"_s)).entryList(QDir::Files).filter(u".mp4"_s).size(), 1);
}

TEST_F(ChatMediaPreparerTest, TheDesktopRefusesVideosAndLeavesThemWhereTheyAre) {
    LogCapture log;
    const QString picked = userFile(u"clip.mp4"_s);
    ASSERT_TRUE(writeFile(picked, "video"));
    // Uses VideoCompressService itself instead of the fake, which is the service without any video
    // tools behind it.
    const ChatMediaPreparer desktop = preparer(std::make_shared<VideoCompressService>(), outbox());
    try {
        runTask(desktop.prepare(PickedVideo{picked}));
        ADD_FAILURE() << "a video was prepared";
    } catch (const AttachmentRefused& refused) {
        EXPECT_EQ(refused.toString(), u"AttachmentRefused(AttachmentProblem.videoNotSendable)"_s);
    }
    EXPECT_TRUE(QFileInfo::exists(picked));
    // A platform without video support is an expected refusal, not an error, so nothing is logged.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ChatMediaPreparerTest, OnlyCopiesInTheAppsOwnTemporaryFolderAreDeletedAfterwards) {
    QDir().mkpath(temporary());
    const QByteArray jpeg = encodedJpeg(QSize(50, 40));
    const QString ownCopy = QDir(temporary()).filePath(u"ravolin_picked_1.jpg"_s);
    const QString ownRefused = QDir(temporary()).filePath(u"ravolin_picked_2.bin"_s);
    const QString inUserFolder = userFile(u"photo.jpg"_s);
    const QString received = dir.filePath(u"cache/chat_files/m1/photo.jpg"_s);
    const QString mediaCache = dir.filePath(u"cache/ravolinMedia/0123abcd"_s);
    // Starts with the temporary folder's path but resolves to the received file next door.
    // Comparing paths as plain text would take it for a file of the app's own.
    const QString sneaky = temporary() + u"/../chat_files/m1/photo.jpg"_s;
    QTemporaryDir systemTemp;
    const QString inSystemTemp = systemTemp.filePath(u"photo.jpg"_s);
    const QString linked = QDir(temporary()).filePath(u"link.jpg"_s);
    for (const QString& path : {ownCopy, inUserFolder, received, mediaCache, inSystemTemp}) {
        ASSERT_TRUE(writeFile(path, jpeg));
    }
    // An empty file is refused, which tests that a copy in the temporary folder is deleted after a
    // refusal as well as after success.
    ASSERT_TRUE(writeFile(ownRefused, {}));
    ASSERT_TRUE(QFile::link(inUserFolder, linked));

    prepare(PickedPhoto{ownCopy});
    EXPECT_EQ(refusal(PickedFile{ownRefused, u"empty.bin"_s}), AttachmentProblem::unreadable);
    prepare(PickedPhoto{linked});
    for (const QString& path : {inUserFolder, received, mediaCache, sneaky, inSystemTemp}) {
        prepare(PickedPhoto{path});
    }

    EXPECT_FALSE(QFileInfo::exists(ownCopy));
    EXPECT_FALSE(QFileInfo::exists(ownRefused));
    // A link goes, never what it points at.
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    // The path with the dots is not listed because it is the same file as the received one, which
    // is checked here.
    for (const QString& kept : {inUserFolder, received, mediaCache, inSystemTemp}) {
        EXPECT_EQ(readFile(kept), jpeg) << kept.toStdString();
    }
}

TEST(TemporaryFilesTest, EachFileIsTriedAndFailuresAreLogged) {
    LogCapture log;
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a"_s);
    const QString b = dir.filePath(u"b"_s);
    ASSERT_TRUE(writeFile(a, "a"));
    ASSERT_TRUE(writeFile(b, "b"));
    // The absent file stands between two real ones, so b can only disappear if the deletion goes
    // on after a failure.
    runTask(deleteTemporaryFiles({a, dir.filePath(u"missing"_s), b}));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(log.lines(), QStringList{u"media: could not delete a temporary photo (FileSystemError)"_s});
}

TEST(AttachmentRefusedTest, TextForms) {
    const struct {
        AttachmentProblem problem;
        const char* text;
    } cases[] = {
        {AttachmentProblem::videoTooLong, "AttachmentProblem.videoTooLong"},
        {AttachmentProblem::videoTooBig, "AttachmentProblem.videoTooBig"},
        {AttachmentProblem::videoNotSendable, "AttachmentProblem.videoNotSendable"},
        {AttachmentProblem::fileTooBig, "AttachmentProblem.fileTooBig"},
        {AttachmentProblem::fileNotAllowed, "AttachmentProblem.fileNotAllowed"},
        {AttachmentProblem::unreadable, "AttachmentProblem.unreadable"},
    };
    // The refusal wraps the text of its problem, so videoTooBig reads
    // AttachmentRefused(AttachmentProblem.videoTooBig).
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.problem), QLatin1String(c.text));
        EXPECT_EQ(AttachmentRefused(c.problem).toString(), u"AttachmentRefused("_s + QLatin1String(c.text) + u')');
    }
}
