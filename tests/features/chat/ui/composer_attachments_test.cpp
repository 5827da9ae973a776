/*
 * Tests the strip of attachments waiting in the message composer, from the sheet that offers the
 * sources to the prepared files on disk. The picker is scripted, but photos are real JPEG files
 * that go through the real preparer into an outbox folder inside a temporary directory. The test
 * and the strip share one OutboxHolds, so a test can ask at each step which files are held. File
 * deletion is waited for, while the list and the holds are checked at once.
 */
#include "attach_ui_host.h"
#include "core/async/detach.h"
#include "features/chat/ui/composer_attachments.h"
#include "features/media/image_compressor.h"
#include "support/boom.h"
#include "support/log_capture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// A picker that answers what the test put in, and records the limits it was asked for.
class ScriptedPicker final : public ChatMediaPicker {
public:
    QList<PickedMedia> gallery;
    std::optional<PickedFile> file;
    bool fails = false;
    QList<int> limits;

    QCoro::Task<QList<PickedMedia>> pickGalleryMedia(int limit) override {
        // The limit is only recorded, and the full gallery is returned whatever it is. Cutting a
        // pick that is too long is therefore left to the code under test.
        limits << limit;
        if (fails) {
            // The function is a coroutine, so the exception is kept in the task and reaches the
            // caller when it awaits the result.
            throw Boom();
        }
        co_return gallery;
    }
    QCoro::Task<std::optional<PickedMedia>> takePhoto() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedMedia>> recordVideo() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedFile>> pickFile() override { co_return file; }
};

class ComposerAttachmentsTest : public ::testing::Test {
protected:
    ComposerAttachmentsTest() {
        QDir().mkpath(outbox());
        screen = new QWidget;
        host.add(screen, 1);
        auto preparer = std::make_shared<ChatMediaPreparer>(std::make_shared<ImageCompressService>(std::make_shared<DesktopImageCompressor>()),
                                                            std::make_shared<VideoCompressService>(), fixedFolderGetter(outbox()),
                                                            fixedFolderGetter(dir.filePath(u"tmp"_s)));
        // All four capabilities are off, which is why the sheet in these tests has no entries for
        // taking a photo or recording a video.
        attachments = new ComposerAttachments(screen, picker, preparer, DeviceCapabilities{false, false, false, false}, holds);
    }
    QString outbox() const { return dir.filePath(u"outbox"_s); }
    // Whether every file of the attachment is held from the outbox sweep; false when none is.
    bool held(const PreparedAttachment& attachment) const {
        const bool file = holds->isHeld(attachment.path);
        EXPECT_EQ(file, !attachment.thumbPath || holds->isHeld(*attachment.thumbPath)) << "photo and thumbnail held alike";
        return file;
    }
    // A real photo of the user's, picked in place.
    PickedMedia photo(const QString& name) {
        // A real image is needed because the preparer decodes it and makes a thumbnail. It is
        // saved outside the outbox, so the user's file and the prepared copy stay apart.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = dir.filePath(name);
        image.save(path, "JPEG");
        return PickedPhoto{path};
    }
    PickedFile file(const QString& name, const QByteArray& bytes = "text") {
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        // The file is closed when out goes out of scope on return, so the bytes are written before
        // the caller uses the path.
        return PickedFile{path, name};
    }
    // The order is that of the list below, not of the sheet. An entry that is missing from the
    // sheet is left out, and a disabled one is marked, as in "attachFile (off)".
    QStringList sheetKeys() {
        QStringList keys;
        for (const char* key : {"attachGallery", "attachPhoto", "attachVideo", "attachFile"}) {
            if (QWidget* entry = host.sheet()->findChild<QWidget*>(QLatin1StringView(key))) {
                keys << QLatin1StringView(key) + (entry->isEnabled() ? u""_s : u" (off)"_s);
            }
        }
        return keys;
    }
    void closeSheet() {
        // Finishing with no choice ends the sheet the way a user does who picks nothing.
        host.sheet()->finish(std::nullopt);
        host.settle();
    }

    AttachUiHost host;
    QTemporaryDir dir;
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::shared_ptr<OutboxHolds> holds = std::make_shared<OutboxHolds>();
    QWidget* screen;
    ComposerAttachments* attachments;
};

} // namespace

TEST_F(ComposerAttachmentsTest, OnTheDesktopTheSheetOffersPhotosAndAFileEachWhileItFits) {
    // Detached, because the task goes on until the sheet is finished, and the test has to look at
    // the open sheet first.
    detach(attachments->openAttachmentSheet(), u"test"_s);
    EXPECT_EQ(sheetKeys(), (QStringList{u"attachGallery"_s, u"attachFile"_s}));
    closeSheet();

    runTask(attachments->prepareAttachments({photo(u"a.jpg"_s)}));
    detach(attachments->openAttachmentSheet(), u"test"_s);
    // Photos can be joined by more photos but not by a file, so one photo turns only the file
    // entry off.
    EXPECT_EQ(sheetKeys(), (QStringList{u"attachGallery"_s, u"attachFile (off)"_s}));
    closeSheet();

    attachments->removeAttachment(0);
    // The picker's answer has to be in place before the tap that asks for it.
    picker->file = file(u"notes.txt"_s);
    detach(attachments->openAttachmentSheet(), u"test"_s);
    host.tap(u"attachFile"_s);
    ASSERT_TRUE(waitUntil([&] { return attachments->attachments().size() == 1; }));
    EXPECT_EQ(attachments->attachments()[0].name, u"notes.txt"_s);
    detach(attachments->openAttachmentSheet(), u"test"_s);
    // A file goes alone: once it is attached, neither entry can be used.
    EXPECT_EQ(sheetKeys(), (QStringList{u"attachGallery (off)"_s, u"attachFile (off)"_s}));
    closeSheet();
}

TEST_F(ComposerAttachmentsTest, AGalleryPickFillsUpToTenAndAnEleventhIsNotOffered) {
    for (int i = 0; i < 7; ++i) {
        runTask(attachments->prepareAttachments({photo(u"p%1.jpg"_s.arg(i))}));
    }
    for (int i = 0; i < 5; ++i) {
        picker->gallery << photo(u"g%1.jpg"_s.arg(i));
    }
    runTask(attachments->pickAttachments(u"gallery"_s));
    // Seven are attached already, so the picker is asked for 10 - 7 = 3. It answers with five, and
    // only three of them are added.
    EXPECT_EQ(picker->limits, QList<int>{3});
    EXPECT_EQ(attachments->attachments().size(), 10);
    EXPECT_EQ(attachments->preparingCount(), 0);
    EXPECT_FALSE(attachments->canAddMoreAttachments());
    detach(attachments->openAttachmentSheet(), u"test"_s);
    EXPECT_EQ(sheetKeys(), (QStringList{u"attachGallery (off)"_s, u"attachFile (off)"_s}));
    closeSheet();
}

TEST_F(ComposerAttachmentsTest, ARefusedItemIsToldOnceAndTheOthersAreAttached) {
    // The refused program stands between two photos, which shows that the items after it are still
    // prepared.
    runTask(attachments->prepareAttachments({photo(u"a.jpg"_s), file(u"setup.exe"_s, "MZ"), photo(u"c.jpg"_s)}));
    EXPECT_EQ(attachments->attachments().size(), 2);
    EXPECT_EQ(host.snacks().currentText(), u"Programs, scripts and web pages can't be sent"_s);
    EXPECT_EQ(host.snacks().waitingCount(), 0);
    // The refused item must leave the count of items in preparation too, or it would never return
    // to 0.
    EXPECT_EQ(attachments->preparingCount(), 0);
}

TEST_F(ComposerAttachmentsTest, APickerFailureIsLoggedAndToldAsUnreadable) {
    picker->fails = true;
    // The capture has to exist before the pick, so that the line logged during it is caught.
    LogCapture log;
    runTask(attachments->pickAttachments(u"gallery"_s));
    EXPECT_TRUE(log.contains(u"chat media not picked (Boom)"_s));
    EXPECT_EQ(host.snacks().currentText(), u"This file can't be read"_s);
}

TEST_F(ComposerAttachmentsTest, RemovingDeletesThePreparedFilesAndKeepsTheOrder) {
    runTask(attachments->prepareAttachments({photo(u"a.jpg"_s), photo(u"b.jpg"_s), photo(u"c.jpg"_s)}));
    // A copy, since the paths of the removed attachment are still needed after it has left the
    // strip.
    const QList<PreparedAttachment> before = attachments->attachments();
    ASSERT_EQ(before.size(), 3);
    ASSERT_TRUE(before[1].thumbPath.has_value());
    attachments->removeAttachment(1);
    EXPECT_EQ(attachments->attachments(), (QList<PreparedAttachment>{before[0], before[2]}));
    // The entry leaves the list at once, but its files are deleted later, so their going is
    // polled.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(before[1].path) && !QFile::exists(*before[1].thumbPath); }));
    EXPECT_TRUE(QFile::exists(before[0].path));
    // The user's own photos are only read.
    EXPECT_TRUE(QFile::exists(dir.filePath(u"b.jpg"_s)));
}

TEST_F(ComposerAttachmentsTest, AFailedSendGetsItsAttachmentsBackUnlessOthersWerePickedMeanwhile) {
    runTask(attachments->prepareAttachments({photo(u"a.jpg"_s)}));
    QList<PreparedAttachment> sent = attachments->takeAll();
    EXPECT_TRUE(attachments->attachments().isEmpty());
    attachments->restore(sent);
    EXPECT_EQ(attachments->attachments(), sent);

    // Second case: b.jpg is already in the strip when the failed send hands a.jpg back. The new
    // pick wins, and the prepared file of a.jpg is deleted.
    sent = attachments->takeAll();
    runTask(attachments->prepareAttachments({photo(u"b.jpg"_s)}));
    const QList<PreparedAttachment> picked = attachments->attachments();
    attachments->restore(sent);
    EXPECT_EQ(attachments->attachments(), picked);
    // The files of the send that failed are not used again.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(sent[0].path); }));
    EXPECT_TRUE(QFile::exists(picked[0].path));
}

TEST_F(ComposerAttachmentsTest, FilesWaitingInTheStripAreHeldFromTheOutboxSweepUntilTheyLeaveIt) {
    runTask(attachments->prepareAttachments({photo(u"a.jpg"_s), photo(u"b.jpg"_s)}));
    // The copies keep the paths, so the holds can still be asked about after the strip has
    // changed.
    const QList<PreparedAttachment> waiting = attachments->attachments();
    ASSERT_EQ(waiting.size(), 2);
    ASSERT_TRUE(waiting[0].thumbPath.has_value());
    EXPECT_TRUE(held(waiting[0]));
    EXPECT_TRUE(held(waiting[1]));

    attachments->removeAttachment(0);
    EXPECT_FALSE(held(waiting[0]));
    EXPECT_TRUE(held(waiting[1]));

    // Handed to a send, which holds them itself until its message keeps them; back in the
    // strip after a failed send, held again.
    const QList<PreparedAttachment> sent = attachments->takeAll();
    // The hold ends inside takeAll itself, so a send must take its own hold to keep the files from
    // the sweep.
    EXPECT_FALSE(held(waiting[1]));
    attachments->restore(sent);
    EXPECT_TRUE(held(waiting[1]));

    // The strip goes with its screen.
    delete screen;
    // The attachments object is gone with its parent, so from here on only holds, which the test
    // co-owns, may be asked.
    EXPECT_FALSE(held(waiting[1]));
}
