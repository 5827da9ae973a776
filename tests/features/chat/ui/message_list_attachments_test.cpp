/*
 * Checks how MessageListView lays out attachments, loads their pictures and turns clicks, menu
 * events and failed loads into actions. Messages become rows through buildMessageRows and are
 * shown in a real window; the tests then ask the view for the rectangles it laid out, send events
 * to points inside them and compare the log. The fixture's callbacks write a word and the row's
 * key to events, and LinkedPictures answers picture requests in place of the network. The key of a
 * row is its message's client id, which is how the expectations are put together.
 */
#include "features/chat/ui/message_list_view.h"

#include "chat_ui_fixtures.h"
#include "message_list_window.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/theme_scope.h"
#include "core/util/error.h"
#include "support/app_look.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

const QDateTime kNow = localTime(15, 12);

// Pictures for links under "good/"; any other link fails like an expired one.
class LinkedPictures final : public CachedImageLoader {
public:
    QCoro::Task<QByteArray> fetch(const QUrl& url, const QString& cacheKey) override {
        // Logged before the link is checked, so failed requests are counted too.
        asked << cacheKey;
        if (!url.path().startsWith(QStringLiteral("/good/"))) {
            throw FileSystemError(QStringLiteral("link expired"));
        }
        // A real PNG, so that whoever decodes the bytes gets a picture and not a second kind of
        // failure.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        co_return bytes;
    }
    QStringList asked;
};

ChatMedia media(const QString& id, ChatMediaKind kind, const QString& folder = QStringLiteral("good")) {
    // The folder picks between a link that loads and one that fails. The name ends in .pdf
    // whatever the kind, which matters to file tiles alone.
    ChatMedia item;
    item.id = id;
    item.kind = kind;
    item.url = QStringLiteral("http://127.0.0.1/%1/%2").arg(folder, id);
    item.name = id + QStringLiteral(".pdf");
    item.size = 2048;
    return item;
}

class MessageListAttachmentsTest : public ::testing::Test, protected MessageListWindow {
protected:
    void SetUp() override {
        MessageListView::Actions actions;
        actions.tap = [this](const MessageRow& row) { events << QStringLiteral("tap ") + row.key(); };
        actions.longPress = [this](const MessageRow& row) { events << QStringLiteral("press ") + row.key(); };
        actions.openMedia = [this](const MessageRow& row, int index) { events << QStringLiteral("media %1 %2").arg(row.key()).arg(index); };
        actions.openFile = [this](const MessageRow& row) { events << QStringLiteral("file ") + row.key(); };
        actions.mediaLoadFailed = [this](const MessageRow& row) { events << QStringLiteral("renew ") + row.key(); };
        // Actions and loader are in place before the window is shown, so the first paint already
        // loads through the fake and reports to events.
        view->setActions(actions);
        view->setPhotoLoader(pictures);
        showWindow(QSize(420, 700));
    }

    void show(QList<ChatMessage> messages) { showRows(buildMessageRows(kEnglish, directRoom(), messages, kMe, kNow)); }
    void click(const QPointF& point) {
        // The view's handlers take viewport coordinates, the same as the rectangles it hands out,
        // so those can be clicked without mapping.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point.toPoint());
        QCoreApplication::processEvents();
    }

    std::shared_ptr<LinkedPictures> pictures = std::make_shared<LinkedPictures>();
    QStringList events;
};

} // namespace

TEST_F(MessageListAttachmentsTest, AClickOnATileOpensItsIndexOnTheFileOpensTheFileElsewhereItIsATap) {
    // No text, so that the bubble holds nothing but its two tiles; the file message below does
    // have text, to be clicked beside its tile.
    ChatMessage photos = sentMessage(1, kAnn, QString(), localTime(15, 9));
    photos.media = {media(QStringLiteral("p1"), ChatMediaKind::image), media(QStringLiteral("v1"), ChatMediaKind::video)};
    ChatMessage file = sentMessage(2, kAnn, QStringLiteral("the plan"), localTime(15, 9, 5));
    file.media = {media(QStringLiteral("plan"), ChatMediaKind::file)};
    show({photos, file});

    const std::optional<BubbleAttachmentsLayout> tiles = view->attachmentsOf(photos.clientId);
    // Stops the test here if a tile is missing, as the next lines index into the list.
    ASSERT_TRUE(tiles && tiles->tiles.size() == 2);
    // The bubble grows around its tiles.
    EXPECT_TRUE(view->bubbleRect(photos.clientId)->contains(tiles->tiles[1].rect));
    // The second tile is the video, so index 1 is expected in the log: videos and images share one
    // numbering.
    click(tiles->tiles[1].rect.center());
    const std::optional<BubbleAttachmentsLayout> fileTile = view->attachmentsOf(file.clientId);
    ASSERT_TRUE(fileTile && fileTile->files.size() == 1);
    click(fileTile->files[0].rect.center());
    // Below the file tile, the bubble's text: a plain tap.
    click(QPointF(fileTile->files[0].rect.left() + 4, view->bubbleRect(file.clientId)->bottom() - 6));
    EXPECT_EQ(events, (QStringList{QStringLiteral("media %1 1").arg(photos.clientId), QStringLiteral("file ") + file.clientId,
                                   QStringLiteral("tap ") + file.clientId}));
    // Thumbnails and pictures load under their media ids, never their links.
    ASSERT_TRUE(waitUntil([&] { return pictures->asked.size() == 2; }));
    // Compared as sets, since the two loads may be asked for in either order. The file's id is not
    // among them: a file tile fetches no picture.
    EXPECT_EQ(QSet<QString>(pictures->asked.begin(), pictures->asked.end()), (QSet<QString>{QStringLiteral("media:p1"), QStringLiteral("media:v1")}));
}

TEST_F(MessageListAttachmentsTest, APictureThatDoesNotLoadAsksOnceForFreshLinks) {
    ChatMessage photos = sentMessage(1, kAnn, QString(), localTime(15, 9));
    photos.media = {media(QStringLiteral("p1"), ChatMediaKind::image, QStringLiteral("expired"))};
    show({photos});
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    // repaint() draws at once instead of merging requests as update() does, so these are five real
    // chances to ask again. The log must still hold the single renewal.
    for (int i = 0; i < 5; ++i) {
        view->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(events, QStringList{QStringLiteral("renew ") + photos.clientId});
}

TEST_F(MessageListAttachmentsTest, TheContextMenuKeyPressesTheNewestBubbleInSightAndARightClickTheOneUnderIt) {
    ChatMessage older = sentMessage(1, kAnn, QStringLiteral("older"), localTime(15, 9));
    ChatMessage newer = sentMessage(2, kMe, QStringLiteral("newer"), localTime(15, 9, 5));
    show({older, newer});
    // The point lies outside the viewport, so the position cannot pick a bubble and the view has
    // to choose the newest one itself. The mouse event below does carry a point in the older
    // bubble.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(-10, -10));
    QCoreApplication::sendEvent(view->viewport(), &key);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, view->bubbleRect(older.clientId)->center().toPoint());
    QCoreApplication::sendEvent(view->viewport(), &rightClick);
    EXPECT_EQ(events, (QStringList{QStringLiteral("press ") + newer.clientId, QStringLiteral("press ") + older.clientId}));
}

TEST_F(MessageListAttachmentsTest, AnUnsentMessageShowsItsLocalPicturesAndTheUploadBarAtItsProgress) {
    ChatMessage unsent = unsentMessage(QStringLiteral("c9"), QString(), localTime(15, 9));
    OutboxMedia item;
    item.file.kind = ChatMediaKind::image;
    // The checks read the layout and the bar but not the picture, so no file has to exist at this
    // path.
    item.file.path = QStringLiteral("/nowhere/a.jpg");
    unsent.outboxMedia = {item};
    show({unsent});
    // Set after the rows are shown, so the view has to take the state over for a bubble already in
    // sight. Progress is looked up by client id, and nullopt stands for a message without any.
    view->setAttachmentState([](const QString& clientId) { return clientId == QStringLiteral("c9") ? std::optional<double>(0.5) : std::nullopt; },
                             [](const QString&) { return false; });
    const std::optional<BubbleAttachmentsLayout> shown = view->attachmentsOf(QStringLiteral("c9"));
    ASSERT_TRUE(shown && shown->uploadBar);
    const QImage frame = view->viewport()->grab().toImage();
    const QRectF bar = *shown->uploadBar;
    // At progress 0.5 the samples at a quarter and three quarters fall on different sides of the
    // edge: in a bar 200 px wide, at 50 and 150 with the edge at 100. The colours are compared
    // with each other, so the theme may change them.
    const QColor done = frame.pixelColor(QPointF(bar.left() + bar.width() * 0.25, bar.center().y()).toPoint());
    const QColor left = frame.pixelColor(QPointF(bar.left() + bar.width() * 0.75, bar.center().y()).toPoint());
    EXPECT_NE(done, left);
    // Its tile opens nothing of its own: the bubble's tap decides.
    click(shown->tiles[0].rect.center());
    EXPECT_EQ(events, QStringList{QStringLiteral("tap c9")});
}
