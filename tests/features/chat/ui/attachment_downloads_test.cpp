/*
 * Checks how a room's attachments are fetched, stored and handed to an opener, with the real
 * ChatFilesStore working against a local test backend. A test serves bytes under an object name,
 * wraps the media in a message and passes it to the downloads object. Results are then read from
 * the opener's record, the backend's requests, the folder on disk, the snack bar and the log.
 * Backend and HTTP client share one fake clock, so a delayed answer waits until the test moves
 * that clock. The last test stands apart and checks the desktop opener through a replaced handler
 * for file addresses.
 */
#include "attach_ui_host.h"
#include "core/async/detach.h"
#include "features/chat/ui/attachment_downloads.h"
#include "features/media/chat_files_store.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "test_backend.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;
using testbackend::Fault;
using testbackend::TestBackend;

namespace {

// The room's downloads over the backend's real media storage, with the received files
// in a temporary folder; the opener answers as told and records what it was given.
class AttachmentDownloadsTest : public ::testing::Test {
protected:
    AttachmentDownloadsTest() {
        backend->start();
        // The host's window owns this widget once it is in the layout, so the raw pointer needs no
        // delete here.
        screen = new QWidget;
        host.add(screen, 1);
        auto store = std::make_shared<ChatFilesStore>(std::make_shared<MediaHttpClient>(time, time), fixedFolderGetter(dir.filePath(u"files"_s)),
                                                      [this](QString path, QString mime) -> QCoro::Task<bool> {
                                                          // Recorded before the failure check, so an attempt
                                                          // that throws is counted too. Only the file name is
                                                          // kept, because the temporary folder differs from
                                                          // run to run.
                                                          opened << QFileInfo(path).fileName() + u" as "_s + mime;
                                                          if (openerFails) {
                                                              throw FileSystemError(u"opener broke"_s);
                                                          }
                                                          co_return openerAnswer;
                                                      },
                                                      time);
        downloads = new AttachmentDownloads(
            screen, store,
            [this](ChatMessage message) -> QCoro::Task<ChatMessage> {
                // While freshMedia is empty the message comes back unchanged; the counter still
                // shows that a renewal was asked for.
                ++freshLinkCalls;
                co_return freshMedia ? message.withMedia({*freshMedia}) : message;
            },
            CancelToken());
    }
    // The recorded size is taken from the bytes, so a test that wants a length mismatch must
    // overwrite it afterwards. The object is stored under a generic type, so a more exact one
    // reaching the opener does not come from here.
    ChatMedia served(const QString& object, const QByteArray& bytes, const QString& name) {
        backend->putMedia(object, bytes, "application/octet-stream");
        ChatMedia media;
        media.id = object;
        media.kind = ChatMediaKind::file;
        media.name = name;
        media.size = bytes.size();
        media.url = backend->mediaUrl(object).toString() + u"?sig=abc"_s;
        return media;
    }
    ChatMessage messageWith(const ChatMedia& media) {
        ChatMessage message;
        message.id = u"m1"_s;
        message.media = {media};
        return message;
    }
    QStringList filesOnDisk() {
        QStringList files;
        // Hidden files and subfolders are included so that a leftover partial download would show
        // up in the list. A folder that was never created gives an empty list.
        QDirIterator it(dir.filePath(u"files"_s), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QFileInfo(it.next()).fileName();
        }
        return files;
    }
    int requests(const QString& object) { return int(backend->received(u"/storage/"_s + object).size()); }

    AttachUiHost host;
    QTemporaryDir dir;
    // Must stay above backend: members are initialised in declaration order, and the backend's
    // options take this clock.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::unique_ptr<TestBackend> backend = std::make_unique<TestBackend>(TestBackend::Options{{}, time, time, {}});
    QWidget* screen;
    AttachmentDownloads* downloads;
    std::optional<ChatMedia> freshMedia;
    int freshLinkCalls = 0;
    QStringList opened;
    bool openerAnswer = true;
    bool openerFails = false;
};

} // namespace

TEST_F(AttachmentDownloadsTest, ASecondTapDuringADownloadStartsNothingAndTheFileOpensWithItsType) {
    const QByteArray bytes = QByteArray("%PDF-1.7 ").repeated(3000);
    const ChatMessage message = messageWith(served(u"doc1"_s, bytes, u"Report.pdf"_s));
    backend->failNext(Fault::delayed(u"/storage/doc1"_s, std::chrono::milliseconds(150)));
    // Detached, so that the test goes on while the storage holds its answer; the second request
    // below then meets a download in progress and gets no path.
    detach(downloads->openFileAttachment(message), u"test"_s);
    EXPECT_TRUE(downloads->isDownloading(u"doc1"_s));
    EXPECT_FALSE(runTask(downloads->downloadAttachment(message, message.media[0])).has_value());
    // The storage answers once its delay has passed on the shared fake clock.
    ASSERT_TRUE(waitUntil([&] {
        // The condition moves the clock itself: at 50 ms a check, the 150 ms delay needs at least
        // three of them.
        time->advance(std::chrono::milliseconds(50));
        return !opened.isEmpty();
    }));
    EXPECT_FALSE(downloads->isDownloading(u"doc1"_s));
    EXPECT_EQ(opened, QStringList{u"Report.pdf as application/pdf"_s});
    EXPECT_EQ(requests(u"doc1"_s), 1);
    EXPECT_EQ(filesOnDisk(), QStringList{u"Report.pdf"_s});
    // A file of the recorded size already stored opens without a new download.
    runTask(downloads->openFileAttachment(message));
    // The request count stays at 1 while the opener's record grows to 2, which tells the stored
    // copy from a second download.
    EXPECT_EQ(requests(u"doc1"_s), 1);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(AttachmentDownloadsTest, AnExpiredLinkIsRenewedBeforeTheDownload) {
    const ChatMedia fresh = served(u"doc2"_s, "fresh bytes", u"notes.txt"_s);
    ChatMedia stale = fresh;
    // The stale link names an object that was never put into the backend, while id, name and size
    // stay the same. The expected bytes can therefore only come through the renewed message.
    stale.url = backend->mediaUrl(u"expired"_s).toString();
    freshMedia = fresh;
    const std::optional<QString> path = runTask(downloads->downloadAttachment(messageWith(stale), stale));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(freshLinkCalls, 1);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("fresh bytes"));
}

TEST_F(AttachmentDownloadsTest, ABlockedNameIsNeitherFetchedNorOpened) {
    const ChatMessage message = messageWith(served(u"prog"_s, "MZ", u"setup.exe"_s));
    LogCapture log;
    runTask(downloads->openFileAttachment(message));
    EXPECT_EQ(host.snacks().currentText(), u"Programs and scripts are not opened"_s);
    // The object is served and could be fetched, so a count of zero shows that the name is checked
    // before any request goes out.
    EXPECT_EQ(requests(u"prog"_s), 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(log.contains(u"chat media not downloaded (BlockedFileError)"_s));
}

TEST_F(AttachmentDownloadsTest, ADownloadOfAnotherLengthLeavesNoFileAndNoPartBehind) {
    ChatMedia media = served(u"short"_s, "only nine", u"data.csv"_s);
    // Nine bytes are served but 4096 are recorded, so the transfer itself succeeds and only the
    // length check can reject it.
    media.size = 4096;
    runTask(downloads->openFileAttachment(messageWith(media)));
    EXPECT_EQ(host.snacks().currentText(), u"Something went wrong. Please try again."_s);
    EXPECT_TRUE(filesOnDisk().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(downloads->isDownloading(u"short"_s));
}

TEST_F(AttachmentDownloadsTest, WhatTheOpenerAnswersDecidesTheText) {
    const ChatMessage message = messageWith(served(u"sheet"_s, "a,b", u"sums.csv"_s));
    openerAnswer = false;
    runTask(downloads->openFileAttachment(message));
    EXPECT_EQ(host.snacks().currentText(), u"No app on this phone opens this file"_s);
    // Clears the first text so that the next check reads the one from the second attempt.
    host.snacks().hideCurrent();
    // The opener looks at this flag before openerAnswer, so the false left from above no longer
    // matters.
    openerFails = true;
    LogCapture log;
    runTask(downloads->openFileAttachment(message));
    EXPECT_EQ(host.snacks().currentText(), u"The file could not be opened"_s);
    EXPECT_TRUE(log.contains(u"chat file not opened (FileSystemError)"_s));
}

TEST(DesktopOpenFile, AKnownTypeOpensInItsApplicationAndAnyOtherRevealsItsFolder) {
    QTemporaryDir dir;
    // Any object with an open(QUrl) slot can take the system's file addresses; a socket
    // keeps the last one it was asked to open.
    QWebSocket catcher;
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "open");
    struct Case {
        QString name;
        bool opensFile;
    };
    // None of these files is created and each call passes the same type, so the choice rests on
    // the name's extension. The capital JPG shows that case does not count, and README stands for
    // a name without one.
    for (const Case& c : {Case{u"Report.pdf"_s, true}, Case{u"photo.JPG"_s, true}, Case{u"archive.zip"_s, true},
                          Case{u"data.xyz"_s, false}, Case{u"README"_s, false}}) {
        const QString path = dir.filePath(c.name);
        EXPECT_TRUE(runTask(desktopOpenFile(path, u"application/octet-stream"_s)));
        EXPECT_EQ(catcher.requestUrl(), QUrl::fromLocalFile(c.opensFile ? path : dir.path())) << c.name.toStdString();
    }
    // The handler is registered for the whole process and points at the local catcher, so it has
    // to go before catcher leaves scope.
    QDesktopServices::unsetUrlHandler(u"file"_s);
}
