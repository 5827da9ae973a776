/*
 * Checks the desktop pickers, the open dialog settings and the saving of copies, with real
 * temporary files but without showing a dialog. A scripted dialog stands between the test and the
 * picker: the test queues path lists, the picker awaits one per open, and the recorded requests
 * show what it asked for. Crop tests build a photo of coloured bands, so the colours in the result
 * tell where the square was cut. Save tests fill a folder with taken names first and then compare
 * both the returned path and the bytes on disk.
 */
#include "core/async/run_task.h"
#include "features/media/desktop_file_dialog.h"
#include "features/media/gallery_saver.h"
#include "features/media/media_pickers.h"
#include "features/media/photo_unreadable.h"
#include "media_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// The open dialog as a script: each open answers the next list and records its request.
class ScriptedFileDialog final : public FileDialog {
public:
    explicit ScriptedFileDialog(QList<QStringList> answers) : m_answers(std::move(answers)) {}

    // The request is recorded before the answer is given. Once the script runs out, each further
    // open answers an empty list, which the pickers read as a cancelled dialog, so a test needn't
    // script trailing cancellations.
    QCoro::Task<QStringList> openFiles(OpenFilesRequest request) override {
        requests << request;
        co_return m_answers.isEmpty() ? QStringList() : m_answers.takeFirst();
    }

    QList<OpenFilesRequest> requests;

private:
    QList<QStringList> m_answers;
};

// A script of exactly one open. An empty list is still one answer, namely a cancelled dialog.
std::shared_ptr<ScriptedFileDialog> answering(QStringList paths) {
    return std::make_shared<ScriptedFileDialog>(QList<QStringList>{std::move(paths)});
}

// The generic lambda compiles only while each alternative of the variant has a path of the same
// type.
QString pathOf(const PickedMedia& picked) {
    return std::visit([](const auto& item) { return item.path; }, picked);
}

// A photo of size whose left third is red, middle third green and right third blue
// (top to bottom for a portrait one), so a crop shows where it was taken from.
QByteArray bandedJpeg(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const bool landscape = size.width() >= size.height();
    const int long_ = landscape ? size.width() : size.height();
    const QList<QColor> bands{Qt::red, Qt::green, Qt::blue};
    // Multiplying before dividing keeps the bands free of gaps when the side isn't a multiple of
    // three: a side of 100 gives edges 0, 33, 66 and 100, so the last band takes the spare pixel.
    for (int i = 0; i < 3; ++i) {
        const int from = long_ * i / 3;
        const int to = long_ * (i + 1) / 3;
        painter.fillRect(landscape ? QRect(from, 0, to - from, size.height()) : QRect(0, from, size.width(), to - from), bands[i]);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy even at quality 95, so the tests compare colours against thresholds and not
    // exact values.
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

} // namespace

TEST(DesktopChatMediaPicker, AGalleryPickKeepsPhotosOnlyUpToTheLimitAndAskForImages) {
    // Videos are dropped before the limit counts. Cutting to three first would leave 1.jpg,
    // clip.mp4 and 2.PNG, so just two photos, while the expected result reaches on to 3.heic. The
    // upper-case PNG and MOV show that the case of an extension doesn't matter.
    auto dialog = answering({u"/p/1.jpg"_s, u"/p/clip.mp4"_s, u"/p/2.PNG"_s, u"/p/CLIP.MOV"_s, u"/p/3.heic"_s, u"/p/4.webm"_s, u"/p/5.jpg"_s});
    DesktopChatMediaPicker picker(dialog);
    const QList<PickedMedia> picked = runTask(picker.pickGalleryMedia(3));
    ASSERT_EQ(picked.size(), 3);
    for (const PickedMedia& item : picked) {
        EXPECT_TRUE(std::holds_alternative<PickedPhoto>(item));
    }
    EXPECT_EQ(pathOf(picked[0]), u"/p/1.jpg"_s);
    EXPECT_EQ(pathOf(picked[1]), u"/p/2.PNG"_s);
    EXPECT_EQ(pathOf(picked[2]), u"/p/3.heic"_s);
    ASSERT_EQ(dialog->requests.size(), 1);
    EXPECT_EQ(dialog->requests[0], (OpenFilesRequest{.imagesOnly = true, .multiple = true}));
}

TEST(DesktopChatMediaPicker, HasNoCameraAndPicksOneFileOfAnyTypeWithItsName) {
    // The first open answers two paths although one file is asked for, and the picker must take
    // the first. The second open is a cancellation.
    auto dialog = std::make_shared<ScriptedFileDialog>(QList<QStringList>{{u"/docs/Quarterly report.pdf"_s, u"/docs/other.txt"_s}, {}});
    DesktopChatMediaPicker picker(dialog);
    EXPECT_FALSE(runTask(picker.takePhoto()).has_value());
    EXPECT_FALSE(runTask(picker.recordVideo()).has_value());
    const std::optional<PickedFile> file = runTask(picker.pickFile());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, u"/docs/Quarterly report.pdf"_s);
    EXPECT_EQ(file->name, u"Quarterly report.pdf"_s);
    // The file request is the first one recorded, which shows that asking for a photo or a video
    // from the camera opened no dialog.
    EXPECT_EQ(dialog->requests[0], (OpenFilesRequest{.imagesOnly = false, .multiple = false}));
    // A cancelled dialog is nothing picked, never a failure.
    EXPECT_FALSE(runTask(picker.pickFile()).has_value());
    // The script is used up by now, so this open gets the empty list too.
    EXPECT_TRUE(runTask(picker.pickGalleryMedia(10)).isEmpty());
}

TEST(DesktopPostPhotoPicker, GivesTheFirstPathsUpToTheLimitAndNoCameraPhoto) {
    DesktopPostPhotoPicker picker(answering({u"/a.jpg"_s, u"/b.jpg"_s, u"/c.jpg"_s}));
    EXPECT_EQ(runTask(picker.pickPhotos(2)), (QStringList{u"/a.jpg"_s, u"/b.jpg"_s}));
    EXPECT_FALSE(runTask(picker.takePhoto()).has_value());
}

TEST(DesktopPhotoCropPicker, CutsTheCentreSquareAtMost1024PxWithoutChangingTheChosenFile) {
    QTemporaryDir dir;
    struct Case {
        QSize size;
        int side;
    };
    // The square's side is the shorter side of the photo, capped at 1024: 3000 × 2000 gives 2000
    // and is scaled down to 1024, while 600 × 900 gives 600 and is not enlarged.
    for (const Case& c : {Case{{3000, 2000}, 1024}, Case{{600, 900}, 600}}) {
        const QString path = dir.filePath(u"photo-%1.jpg"_s.arg(c.size.width()));
        const QByteArray original = bandedJpeg(c.size);
        ASSERT_TRUE(writeFile(path, original));
        // Each case needs its own picker, as the script holds a single answer.
        DesktopPhotoCropPicker picker(answering({path}));
        const std::optional<JpegImage> cropped = runTask(picker.pickAndCrop(u"Crop photo"_s));
        ASSERT_TRUE(cropped.has_value());
        EXPECT_EQ(cropped->width(), c.side);
        EXPECT_EQ(cropped->height(), c.side);
        // The centre square of three bands holds only a sliver of the outer two: its
        // middle is green and its edges are the neighbouring colours.
        const QImage image = QImage::fromData(cropped->bytes());
        // In the landscape case the crop covers x from 500 to 2500, scaled by 1024 / 2000. Green
        // runs from 1000 to 2000 in the photo, so from 256 to 768 in the result, and the middle
        // pixel 512 lies well inside it.
        const QColor middle = image.pixelColor(c.side / 2, c.side / 2);
        EXPECT_GT(middle.green(), 200);
        EXPECT_LT(middle.red(), 60);
        // A square cut from the centre starts inside the first band and ends inside the
        // last one: x from 500 of 3000, y from 150 of 900.
        const bool landscape = c.size.width() > c.size.height();
        // The samples sit three pixels in from the edge, clear of the outermost pixels. In the
        // portrait case y 3 comes from about 153 in the photo, which is red up to 300, and y 596
        // from about 746, which is blue from 600.
        const QColor start = landscape ? image.pixelColor(3, c.side / 2) : image.pixelColor(c.side / 2, 3);
        const QColor end = landscape ? image.pixelColor(c.side - 4, c.side / 2) : image.pixelColor(c.side / 2, c.side - 4);
        EXPECT_GT(start.red(), 200);
        EXPECT_GT(end.blue(), 200);
        EXPECT_EQ(readFile(path), original);
    }
}

TEST(DesktopPhotoCropPicker, AnUnreadablePhotoFailsAndACancelledPickGivesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"broken.jpg"_s);
    ASSERT_TRUE(writeFile(path, "not a photo"));
    DesktopPhotoCropPicker broken(answering({path}));
    // A file that can't be decoded is an error, whereas a cancelled dialog below is an empty
    // result, so callers can tell the two apart.
    EXPECT_THROW(runTask(broken.pickAndCrop(u"Crop photo"_s)), ImageUnreadable);
    DesktopPhotoCropPicker cancelled(answering({}));
    EXPECT_FALSE(runTask(cancelled.pickAndCrop(u"Crop photo"_s)).has_value());
}

TEST(QtFileDialog, OpensExistingFilesOnlyImagesForPhotoPicksAndNeverTheWidgetFallbackByChoice) {
    QFileDialog images;
    // The settings are applied to a dialog that is never shown, so they can be read back without
    // user input.
    configureOpenDialog(images, OpenFilesRequest{.imagesOnly = true, .multiple = true});
    EXPECT_EQ(images.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(images.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(images.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(images.nameFilters().join(u' ').contains(u"*.jpg"_s));
    // The desktop portal is used where one runs: the app does not force Qt's own dialog.
    EXPECT_FALSE(images.testOption(QFileDialog::DontUseNativeDialog));

    QFileDialog file;
    configureOpenDialog(file, OpenFilesRequest{.imagesOnly = false, .multiple = false});
    EXPECT_EQ(file.fileMode(), QFileDialog::ExistingFile);
    EXPECT_FALSE(file.nameFilters().join(u' ').contains(u"*.jpg"_s));
}

TEST(SaveToDownloads, TakesTheNextFreeNameAndKeepsTheFileWithoutExtensionAsItsStem) {
    QTemporaryDir source;
    QTemporaryDir downloads;
    const QString photo = source.filePath(u"photo.jpg"_s);
    ASSERT_TRUE(writeFile(photo, "new photo"));
    ASSERT_TRUE(writeFile(downloads.filePath(u"photo.jpg"_s), "first"));
    ASSERT_TRUE(writeFile(downloads.filePath(u"photo (1).jpg"_s), "second"));
    // Names are tried in order and the number goes before the extension: photo.jpg and photo
    // (1).jpg are taken, so the copy becomes photo (2).jpg.
    EXPECT_EQ(saveFileCopy(photo, downloads.path()), downloads.filePath(u"photo (2).jpg"_s));
    EXPECT_EQ(readFile(downloads.filePath(u"photo (2).jpg"_s)), QByteArray("new photo"));
    EXPECT_EQ(readFile(downloads.filePath(u"photo.jpg"_s)), QByteArray("first"));

    const QString plain = source.filePath(u"README"_s);
    ASSERT_TRUE(writeFile(plain, "notes"));
    EXPECT_EQ(saveFileCopy(plain, downloads.path()), downloads.filePath(u"README"_s));
    EXPECT_EQ(saveFileCopy(plain, downloads.path()), downloads.filePath(u"README (1)"_s));

    // The folder comes from a coroutine lambda whose capture lives in the lambda object, so the
    // saver must keep that object until the save has finished. Three photo names are taken by now,
    // hence number 3 below.
    DesktopGallerySaver saver([folder = downloads.path()]() -> QCoro::Task<QString> { co_return folder; });
    runTask(saver.save(photo, true));
    EXPECT_EQ(readFile(downloads.filePath(u"photo (3).jpg"_s)), QByteArray("new photo"));
}

TEST(SaveToDownloads, NeverWritesThroughANameThatAppearedAsALinkAndSkipsIt) {
    QTemporaryDir source;
    QTemporaryDir downloads;
    QTemporaryDir elsewhere;
    const QString photo = source.filePath(u"photo.jpg"_s);
    ASSERT_TRUE(writeFile(photo, "picture"));
    // The name is taken by a link to a file that does not exist (yet): a plain copy
    // would follow it and write outside the folder.
    const QString victim = elsewhere.filePath(u"victim"_s);
    // QFile::exists follows links and answers false for one whose target is missing, so that check
    // alone would call this name free.
    ASSERT_TRUE(QFile::link(victim, downloads.filePath(u"photo.jpg"_s)));
    EXPECT_EQ(saveFileCopy(photo, downloads.path()), downloads.filePath(u"photo (1).jpg"_s));
    EXPECT_FALSE(QFile::exists(victim));
    EXPECT_EQ(readFile(downloads.filePath(u"photo (1).jpg"_s)), QByteArray("picture"));
}

TEST(SaveToDownloads, AnUnreadableSourceFailsWithoutLeavingACopy) {
    QTemporaryDir downloads;
    EXPECT_THROW(saveFileCopy(u"/nowhere/photo.jpg"_s, downloads.path()), FileSystemError);
    // An empty folder means that neither a partial copy nor a reserved name stays behind after the
    // failure.
    EXPECT_TRUE(QDir(downloads.path()).isEmpty());
}
