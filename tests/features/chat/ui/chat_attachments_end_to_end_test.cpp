/*
 * Sends attachments from one user's room to another's and checks what arrives, from the file
 * picker to the viewer. My window picks, prepares and sends two photos as one message and a PDF as
 * the next. The test backend carries both to the peer's window, where the file tile and then a
 * photo tile are clicked. Both rooms share the fixture's fake time and temporary folder, so the
 * test waits for each result before a later step relies on it.
 */
#include "chat_people_fixture.h"
#include "features/media/media_image_view.h"
#include "features/media/media_viewer_screen.h"

#include <QDesktopServices>
#include <QLabel>
#include <QWebSocket>

namespace ravolin::test {
namespace {

class ChatAttachmentsEndToEnd : public ChatPeopleFixture {
protected:
    ChatAttachmentsEndToEnd() {
        openMyRoom();
        openPeerRoom();
    }
};

TEST_F(ChatAttachmentsEndToEnd, TwoPhotosAndAPdfGoOutTheFileOpensWithItsBytesAndThePhotosPageInTheViewer) {
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n") + QByteArray(30'000, 'p') + QByteArrayLiteral("\n%%EOF\n");
    attach(QStringLiteral("attachGallery"), {usersPhoto(QStringLiteral("sea.jpg"), QColor(30, 90, 200)),
                                              usersPhoto(QStringLiteral("sand.jpg"), QColor(220, 190, 120))},
           2);
    EXPECT_NE(myRoom->findChild<QWidget*>(QStringLiteral("removeAttachment-1")), nullptr);
    click(scope.get(), QStringLiteral("send"));
    // Sending empties the attachments at once, before the message has reached the server. The next
    // attach() relies on this: it waits for exactly one attachment, and two photos left behind
    // would make that three.
    EXPECT_TRUE(myRoom->media()->attachments().attachments().isEmpty());
    ASSERT_TRUE(waitFor([&] { return backend.chatRooms().allMessages(directRoom).size() == 1; }));
    attach(QStringLiteral("attachFile"), {usersFile(QStringLiteral("report.pdf"), pdf)}, 1);
    click(scope.get(), QStringLiteral("send"));

    // Both messages reach the server with their files, and the peer's open room shows them.
    // The second message keeps its distance from the first once its file is up.
    ASSERT_TRUE(waitFor([&] { return backend.received(QStringLiteral("/v1/media")).size() == 5 && !repository->isUploading(); }));
    time->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return backend.chatRooms().allMessages(directRoom).size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return received(ChatMediaKind::file) && received(ChatMediaKind::image); }));
    settle();
    const ChatMessage photos = *received(ChatMediaKind::image);
    const ChatMessage file = *received(ChatMediaKind::file);
    ASSERT_EQ(photos.media.size(), 2);
    EXPECT_EQ(file.media.first().name, QStringLiteral("report.pdf"));

    // The peer opens the PDF: it is fetched into the chat files and handed to the system.
    QWebSocket opened;
    // The handler passes a file URL to the socket's open(QUrl) slot, and requestUrl() then gives
    // that URL back. The socket serves as a ready-made receiver, so no desktop program starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    const std::optional<BubbleAttachmentsLayout> fileTile = peerRoom->messageList()->attachmentsOf(file.clientId);
    ASSERT_TRUE(fileTile && fileTile->files.size() == 1);
    clickList(peerRoom, fileTile->files[0].rect.center());
    ASSERT_TRUE(waitFor([&] { return opened.requestUrl().isLocalFile(); }));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QFile downloaded(opened.requestUrl().toLocalFile());
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), pdf);
    EXPECT_TRUE(downloaded.fileName().startsWith(dir.filePath(QStringLiteral("peer_files"))));

    // The peer opens the first photo in the viewer and pages to the next.
    const std::optional<BubbleAttachmentsLayout> tiles = peerRoom->messageList()->attachmentsOf(photos.clientId);
    ASSERT_TRUE(tiles && tiles->tiles.size() == 2);
    clickList(peerRoom, tiles->tiles[0].rect.center());
    MediaViewerScreen* viewer = nullptr;
    ASSERT_TRUE(waitFor([&] { return (viewer = peerWindow.scope->findChild<MediaViewerScreen*>()) != nullptr; }));
    settle();
    EXPECT_EQ(viewer->findChild<QLabel*>(QStringLiteral("mediaCounter"))->text(), QStringLiteral("1 / 2"));
    QTest::keyClick(viewer, Qt::Key_Right);
    settle();
    EXPECT_EQ(viewer->findChild<QLabel*>(QStringLiteral("mediaCounter"))->text(), QStringLiteral("2 / 2"));
    const QString second = QStringLiteral("large-") + photos.media[1].id;
    ASSERT_TRUE(waitFor([&] {
        auto* large = viewer->findChild<MediaImageView*>(second);
        return large && large->phase() == MediaImageView::Phase::shown;
    }));
    // The photos differ clearly in blue: 200 for the sea, 120 for the sand. The limit of 160 lies
    // midway, so small JPEG changes do not matter, while the first photo shown in second place
    // would fail.
    EXPECT_EQ(viewer->findChild<MediaImageView*>(second)->image().pixelColor(10, 10).blue() < 160, true);
    QPointer<MediaViewerScreen> closing = viewer;
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] {
        // Deletions asked for with deleteLater() are delivered by hand, as processing events from
        // inside a running test may leave them waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
    }));
}

} // namespace
} // namespace ravolin::test
