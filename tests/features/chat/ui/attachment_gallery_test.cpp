/*
 * Saves pictures of a chat room full of attachments, waiting before each shot until the wanted
 * state is reached. The messages are sent once: the peer's have arrived, one of mine is refused
 * and another is kept in the middle of its upload. That same data is then shown in four looks, and
 * for each one the test opens the room, steps through the action sheet, the viewer and the emoji
 * panel, and closes everything again. The shots are not compared with earlier ones; the test fails
 * on a state that is not reached or a picture that cannot be saved.
 */
#include "chat_people_fixture.h"
#include "core/async/detach.h"
#include "features/chat/ui/chat_room_media.h"
#include "features/media/chat_media_preparer.h"
#include "features/media/image_compressor.h"
#include "features/media/media_viewer_screen.h"

#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QPainter>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;
using testbackend::Fault;

const QString kMediaPath = QStringLiteral("/v1/media");

// A landscape picture with a sky, hills and a sun, so that a shot shows where it sits.
QImage scenery(QSize size, QColor sky) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // The gradient fill comes first because it covers the whole image, and a new QImage starts
    // with undefined pixels.
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, sky.lighter(160));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 214, 90));
    painter.setPen(Qt::NoPen);
    // Places and sizes are fractions of the picture: at 1200 x 900 the sun is centred on (864,
    // 270) with a radius of 108.
    painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.12, size.height() * 0.12);
    painter.setBrush(QColor(58, 140, 92));
    // The hills are ellipses that run past the lower edge, so only their tops show. At 1200 x 900
    // this one spans 558 to 1188 in height.
    painter.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.62, size.width() * 0.9, size.height() * 0.7));
    painter.setBrush(QColor(40, 110, 74));
    painter.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.55, size.width() * 0.9, size.height() * 0.8));
    painter.end();
    return image;
}

// The room as both people see it: photos and a file the peer sent, a photo of mine that
// failed and photos of mine still going up, two more picked in the composer; then the
// actions sheet of a received photo, the photo viewer and the emoji panel, in both themes
// and both languages.
class AttachmentGallery : public ChatPeopleFixture {
protected:
    // A photo of the user's, prepared as the composer does, into outbox.
    PreparedAttachment preparedScenery(const QString& name, const QColor& sky, const QString& into) {
        // The original goes to the files folder, apart from the prepared copy's target, and the
        // preparer gets a third folder for temporary work. The peer and the user pass different
        // targets, which keeps their outboxes separate.
        const QString path = dir.filePath(QStringLiteral("files/") + name);
        EXPECT_TRUE(scenery({1200, 900}, sky).save(path, "JPEG", 90));
        ChatMediaPreparer preparer(std::make_shared<ImageCompressService>(std::make_shared<DesktopImageCompressor>()),
                                   std::make_shared<VideoCompressService>(), fixedFolderGetter(into),
                                   fixedFolderGetter(dir.filePath(QStringLiteral("tmp"))));
        return runTask(preparer.prepare(PickedPhoto{path}));
    }
    void shot(const QString& name, const Look& look) {
        // The look is part of the name, as in room-dark-mn.png, so the four rounds do not
        // overwrite each other's shots.
        const QString path = screenshotFolder(QStringLiteral("attachments")) + QLatin1Char('/') + name + QLatin1Char('-') +
                             (look.dark ? QStringLiteral("dark") : QStringLiteral("light")) + QLatin1Char('-') +
                             (look.mongolian ? QStringLiteral("mn") : QStringLiteral("en")) + QStringLiteral(".png");
        settle();
        // A failed assertion leaves only this helper; it marks the test as failed, but the caller
        // goes on to its next step.
        ASSERT_TRUE(scope->grab().save(path));
    }
    // Lets pictures arrive from the media cache and the workers.
    void letPicturesIn() {
        // Waits at least 20 * 20 = 400 ms of real time, whatever has loaded by then, because there
        // is no condition to watch.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(20);
            settle();
        }
    }
};

TEST_F(AttachmentGallery, ARoomWithAttachmentsUploadingFailedAndSentTheActionSheetAndThePhotoViewer) {
    const QString peerOutbox = dir.filePath(QStringLiteral("peer_outbox"));
    runTask(peerRepository->sendMessage(directRoom, QStringLiteral("From the trip"),
                                        {preparedScenery(QStringLiteral("lake.jpg"), QColor(92, 150, 220), peerOutbox),
                                         preparedScenery(QStringLiteral("dusk.jpg"), QColor(240, 150, 120), peerOutbox)}));
    // Waits for both sides: the backend has the message and the peer's repository has finished
    // uploading, so the next message starts from rest.
    ASSERT_TRUE(waitFor([&] { return backend.chatRooms().allMessages(directRoom).size() == 1 && !peerRepository->isUploading(); }));
    time->advance(1s);
    PreparedAttachment plan;
    plan.kind = ChatMediaKind::file;
    // The file is 9 + 184,000 = 184,009 bytes long. This attachment is filled in by hand because
    // preparedScenery handles photos only.
    plan.path = usersFile(QStringLiteral("Trip plan.pdf"), QByteArrayLiteral("%PDF-1.4\n") + QByteArray(184'000, 'p'));
    plan.name = QStringLiteral("Trip plan.pdf");
    plan.mime = QStringLiteral("application/pdf");
    plan.size = QFileInfo(plan.path).size();
    runTask(peerRepository->sendMessage(directRoom, QString(), {plan}));
    ASSERT_TRUE(waitFor([&] { return backend.chatRooms().allMessages(directRoom).size() == 2 && !peerRepository->isUploading(); }));
    time->advance(1s);

    // Mine: one photo the storage refuses, then two whose second upload waits.
    backend.failNext(Fault::failing(kMediaPath, 422, QStringLiteral("FILE_NOT_ALLOWED")));
    runTask(repository->sendMessage(directRoom, QStringLiteral("Sunset"),
                                    {preparedScenery(QStringLiteral("sunset.jpg"), QColor(120, 100, 200), outbox())}));
    // The refusal must have been dealt with before more faults are queued, or this photo's upload
    // could use up one meant for the next message.
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty() && !runTask(store->unsentWithMedia()).isEmpty(); }));
    // The two faults without delay let the first two uploads through and only hold their places in
    // the queue. The third keeps its answer back for 600 s, longer than the shots take, so the
    // message stays half uploaded in all of them.
    backend.failNext(Fault::delayed(kMediaPath, 0ms));
    backend.failNext(Fault::delayed(kMediaPath, 0ms));
    backend.failNext(Fault::delayed(kMediaPath, 600s));
    runTask(repository->sendMessage(directRoom, QString(),
                                    {preparedScenery(QStringLiteral("bay.jpg"), QColor(80, 180, 200), outbox()),
                                     preparedScenery(QStringLiteral("hills.jpg"), QColor(150, 190, 90), outbox())}));
    // One held answer proves that the third upload has been reached, so the room is not opened too
    // early.
    ASSERT_TRUE(waitFor([&] { return backend.heldAnswers() == 1; }));

    for (const Look& look : {Look{{420, 860}, false, false}, Look{{420, 860}, false, true}, Look{{420, 860}, true, false},
                             Look{{420, 860}, true, true}}) {
        openMyRoom(look);
        // The four are the peer's photo pair and PDF, my refused photo and my pair still going up.
        waitFor([&] { return myRoom->messages().size() == 4; });
        // The file dialog's answer has to be queued before the pick below asks for it.
        dialog->answers << QStringList{usersPhoto(QStringLiteral("pick1.jpg"), QColor(200, 120, 90)),
                                       usersPhoto(QStringLiteral("pick2.jpg"), QColor(90, 160, 120))};
        detach(myRoom->media()->attachments().pickAttachments(QStringLiteral("gallery")), QStringLiteral("gallery pick"));
        ASSERT_TRUE(waitFor([&] { return myRoom->media()->attachments().attachments().size() == 2; }));
        letPicturesIn();
        shot(QStringLiteral("room"), look);

        // The actions of the peer's photos: a right click on their bubble.
        const ChatMessage& photos = myRoom->messages().first();
        const std::optional<QRectF> bubble = myRoom->messageList()->bubbleRect(photos.clientId);
        ASSERT_TRUE(bubble);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, bubble->center().toPoint());
        // sendEvent delivers straight to the viewport and returns after the handler has run, so
        // the position must be in the viewport's coordinates.
        QCoreApplication::sendEvent(myRoom->messageList()->viewport(), &rightClick);
        ASSERT_TRUE(waitFor([&] { return ModalSheet::current(myRoom) != nullptr; }));
        letPicturesIn();
        shot(QStringLiteral("actions"), look);
        // Closes the sheet without choosing an action; left open, it would still lie over the
        // photo to be clicked next.
        ModalSheet::current(myRoom)->finish(std::nullopt);
        settle();

        // The second photo in the viewer.
        const std::optional<BubbleAttachmentsLayout> tiles = myRoom->messageList()->attachmentsOf(photos.clientId);
        ASSERT_TRUE(tiles && tiles->tiles.size() == 2);
        QTest::mouseClick(myRoom->messageList()->viewport(), Qt::LeftButton, {}, tiles->tiles[1].rect.center().toPoint());
        MediaViewerScreen* viewer = nullptr;
        // The assignment inside the condition keeps the found viewer for the key press below. The
        // search starts at scope rather than at myRoom, so it also finds a viewer outside the
        // room.
        ASSERT_TRUE(waitFor([&] { return (viewer = scope->findChild<MediaViewerScreen*>()) != nullptr; }));
        letPicturesIn();
        shot(QStringLiteral("viewer"), look);
        // The viewer has to close before the emoji panel can be seen in the last shot.
        QTest::keyClick(viewer, Qt::Key_Escape);
        settle();

        myRoom->media()->toggleEmojiPanel();
        letPicturesIn();
        shot(QStringLiteral("emoji"), look);
        // Drops this look's widgets, with the emoji panel still open, before the next round opens
        // the room anew. Pointers taken in this round must not be used afterwards.
        scope.reset();
        settle();
    }
}

} // namespace
} // namespace ravolin::test
