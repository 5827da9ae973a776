/*
 * Tests the block of attachments in a message bubble: where its parts go, what a point on it opens
 * and what is painted. Messages are built in memory from sent or outbox media,
 * layOutBubbleAttachments turns them into a shape, and hit testing and painting both work on that
 * shape, so they share one geometry. Shapes start at the block's own origin and are translated to
 * where the block sits. Links and paths are only compared as values, and painted pictures come
 * from a callback, so no test needs a server or real files.
 */
#include "features/chat/ui/bubble_attachments.h"
#include "support/app_look.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

// The painting test reads accent and tileFill back from single pixels, so these must differ from
// each other and from the green picture and gray placeholder used there.
const AttachmentColors kColors{QColor(0x5B, 0x4C, 0xF0), QColor(0xEE, 0xEC, 0xFF), QColor(0x20, 0x20, 0x26), QColor(0x70, 0x70, 0x7A)};

// Without thumbUrl a tile has to fall back to the full url, which the tests use to tell the two
// sources apart.
ChatMedia sent(const QString& id, ChatMediaKind kind, std::optional<QString> thumbUrl = std::nullopt) {
    ChatMedia media;
    media.id = id;
    media.kind = kind;
    media.url = u"http://127.0.0.1/m/"_s + id;
    media.thumbUrl = std::move(thumbUrl);
    media.name = id + u".bin"_s;
    media.size = 5000;
    return media;
}

// The name is report.pdf for any kind, so tests of photos and videos should look at the paths
// instead.
OutboxMedia unsent(const QString& path, ChatMediaKind kind, std::optional<QString> thumbPath = std::nullopt) {
    OutboxMedia item;
    item.file.kind = kind;
    item.file.path = path;
    item.file.thumbPath = std::move(thumbPath);
    item.file.name = u"report.pdf"_s;
    item.file.size = 2048;
    return item;
}

ChatMessage withMedia(QList<ChatMedia> media) {
    ChatMessage message;
    message.media = std::move(media);
    return message;
}

// A blank canvas the block is painted on at (10, 10).
QImage painted(const BubbleAttachmentsLayout& shape, const BubbleAttachmentsPaint& paint) {
    QImage canvas(400, 400, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    // The copy is moved and the caller's shape stays at its origin, which is why the tests add 10
    // to its coordinates when they read pixels.
    BubbleAttachmentsLayout moved = shape;
    moved.translate(QPointF(10, 10));
    QPainter painter(&canvas);
    paintBubbleAttachments(painter, moved, paint);
    return canvas;
}

} // namespace

TEST(BubbleAttachments, SentPhotosAndVideosTakeTheTileLayoutsPlaces) {
    // count, columns, tile width, tile height, block height
    const QList<std::tuple<int, int, int, int, int>> cases{
        {1, 1, 240, 180, 180}, {2, 2, 119, 119, 119}, {4, 2, 119, 119, 240}, {5, 3, 78, 78, 158}, {10, 3, 78, 78, 318}};
    // Tiles stand 2 px apart in a 240 px block. Two columns give (240 - 2) / 2 = 119; three give
    // (240 - 4) / 3, cut down to 78. Ten tiles fill four rows, so the height is 4 * 78 + 3 * 2 =
    // 318.
    for (const auto& [count, columns, width, height, blockHeight] : cases) {
        QList<ChatMedia> media;
        for (int i = 0; i < count; ++i) {
            // Photos and videos alternate to show that both kinds take the same places.
            media << sent(u"m"_s + QString::number(i), i % 2 ? ChatMediaKind::video : ChatMediaKind::image);
        }
        const auto shape = layOutBubbleAttachments(withMedia(media), false);
        ASSERT_TRUE(shape) << count;
        ASSERT_EQ(shape->tiles.size(), count);
        // The width stays 240 even with three columns, whose tiles and gaps cover only 3 * 78 + 2
        // * 2 = 238.
        EXPECT_EQ(shape->size, QSizeF(240, blockHeight)) << count;
        const BubbleMediaTile& last = shape->tiles.last();
        EXPECT_EQ(last.rect.size(), QSizeF(width, height)) << count;
        // With five tiles in three columns the last has column 4 % 3 = 1, so its left edge is 1 *
        // (78 + 2) = 80.
        EXPECT_EQ(last.rect.left(), ((count - 1) % columns) * (width + 2)) << count;
        EXPECT_EQ(last.index, count - 1);
        EXPECT_FALSE(shape->uploadBar);
    }
}

TEST(BubbleAttachments, TilesShowThumbnailsUnderTheirOwnCacheKeyAndFilesAndVoiceDecideByTheFirst) {
    ChatMedia video = sent(u"v1"_s, ChatMediaKind::video, u"http://127.0.0.1/t/v1"_s);
    video.durationMs = 65'400;
    ChatMessage message = withMedia({sent(u"p1"_s, ChatMediaKind::image), sent(u"doc"_s, ChatMediaKind::file), video});
    auto shape = layOutBubbleAttachments(message, false);
    ASSERT_TRUE(shape);
    // The file among photos is not a tile; the viewer's indices count photos and videos only.
    ASSERT_EQ(shape->tiles.size(), 2);
    EXPECT_EQ(shape->tiles[0].cacheKey, u"media:p1"_s);
    EXPECT_EQ(shape->tiles[0].url, QUrl(u"http://127.0.0.1/m/p1"_s));
    // The suffix keeps the thumbnail apart from the full picture of the same media, which would
    // otherwise share one cache entry.
    EXPECT_EQ(shape->tiles[1].cacheKey, u"media:v1:thumb"_s);
    EXPECT_EQ(shape->tiles[1].url, QUrl(u"http://127.0.0.1/t/v1"_s));
    EXPECT_TRUE(shape->tiles[1].video);
    EXPECT_EQ(shape->tiles[1].index, 1);

    // The same kinds in the other order: with a file in front the block lists files, and the photo
    // gets no tile.
    shape = layOutBubbleAttachments(withMedia({sent(u"doc"_s, ChatMediaKind::file), sent(u"p1"_s, ChatMediaKind::image)}), false);
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->tiles.isEmpty());
    ASSERT_EQ(shape->files.size(), 1);
    EXPECT_EQ(shape->files[0].rect.width(), FileAttachmentTile::kWidth);
    EXPECT_EQ(shape->files[0].name, u"doc.bin"_s);

    EXPECT_FALSE(layOutBubbleAttachments(withMedia({sent(u"voice"_s, ChatMediaKind::audio)}), false));
    EXPECT_FALSE(layOutBubbleAttachments(ChatMessage(), false));
    // The message still carries its three media, so the flag alone has to suppress the block.
    message.deleted = true;
    EXPECT_FALSE(layOutBubbleAttachments(message, false));
}

TEST(BubbleAttachments, UnsentItemsShowTheirLocalFilesWithTheUploadBarWhileUploading) {
    ChatMessage message;
    // Only the photo has a thumbnail; the video's tile has to use the path of the file itself.
    message.outboxMedia = {unsent(u"/outbox/a.jpg"_s, ChatMediaKind::image, u"/outbox/a-thumb.jpg"_s),
                           unsent(u"/outbox/b.mp4"_s, ChatMediaKind::video)};
    auto shape = layOutBubbleAttachments(message, true);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->tiles.size(), 2);
    EXPECT_TRUE(shape->tiles[0].isLocal());
    EXPECT_EQ(shape->tiles[0].localPath, u"/outbox/a-thumb.jpg"_s);
    EXPECT_EQ(shape->tiles[1].localPath, u"/outbox/b.mp4"_s);
    ASSERT_TRUE(shape->uploadBar);
    // The bar starts 4 px under the 119 px tiles and is 4 px high, so the block ends at 127.
    EXPECT_EQ(*shape->uploadBar, QRectF(0, 119 + 4, 240, 4));
    EXPECT_EQ(shape->size.height(), shape->uploadBar->bottom());

    // Unsent items open nothing themselves: the bubble's tap (the failed sheet) handles them.
    EXPECT_FALSE(hitBubbleAttachment(*shape, shape->tiles[0].rect.center()));
    // The same message without the uploading flag keeps its block but loses the bar.
    EXPECT_FALSE(layOutBubbleAttachments(message, false)->uploadBar);

    message.outboxMedia = {unsent(u"/outbox/report.pdf"_s, ChatMediaKind::file)};
    shape = layOutBubbleAttachments(message, true);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->files.size(), 1);
    // An unsent file has no media id yet, and the hit test below finds nothing to open on it.
    EXPECT_TRUE(shape->files[0].mediaId.isEmpty());
    EXPECT_EQ(shape->uploadBar->top(), shape->files[0].rect.bottom() + 4);
    EXPECT_FALSE(hitBubbleAttachment(*shape, shape->files[0].rect.center()));
}

TEST(BubbleAttachments, APointOpensTheTileUnderItAfterTheBlockMoved) {
    QList<ChatMedia> media;
    for (int i = 0; i < 3; ++i) {
        media << sent(u"m"_s + QString::number(i), ChatMediaKind::image);
    }
    auto shape = layOutBubbleAttachments(withMedia(media), false);
    ASSERT_TRUE(shape);
    shape->translate(QPointF(100, 50));
    // The second column starts at 119 + 2 = 121, so 5 px further in is inside tile 1. The third
    // photo begins the second row, also at 121.
    const auto hit = hitBubbleAttachment(*shape, QPointF(100 + 121 + 5, 50 + 5));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, BubbleAttachmentHit::Kind::media);
    EXPECT_EQ(hit->index, 1);
    const auto third = hitBubbleAttachment(*shape, QPointF(100 + 5, 50 + 121 + 5));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->index, 2);
    // The 2 px between tiles and the empty cell of the last row open nothing.
    EXPECT_FALSE(hitBubbleAttachment(*shape, QPointF(100 + 120, 50 + 5)));
    // Measured from the block's corner this is (200, 200), in the right half of the second row,
    // where a fourth tile would be. The point above, at x = 120, falls in the gap from 119 to 121.
    EXPECT_FALSE(hitBubbleAttachment(*shape, QPointF(100 + 200, 50 + 200)));

    shape = layOutBubbleAttachments(withMedia({sent(u"doc"_s, ChatMediaKind::file)}), false);
    const auto file = hitBubbleAttachment(*shape, shape->files[0].rect.center());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, BubbleAttachmentHit::Kind::file);
}

TEST(BubbleAttachments, PaintsPicturesPlaceholdersAndTheUploadBarUpToItsProgress) {
    test::installAppLook();
    ChatMessage message;
    message.outboxMedia = {unsent(u"/outbox/a.jpg"_s, ChatMediaKind::image), unsent(u"/outbox/b.jpg"_s, ChatMediaKind::image)};
    const auto shape = layOutBubbleAttachments(message, true);
    ASSERT_TRUE(shape);
    QImage green(50, 50, QImage::Format_ARGB32);
    green.fill(Qt::green);
    BubbleAttachmentsPaint paint;
    paint.colors = kColors;
    paint.placeholder = QColor(Qt::gray);
    // The first picture is there, the second is not yet.
    paint.picture = [&](const BubbleMediaTile& tile) { return tile.localPath == u"/outbox/a.jpg"_s ? &green : nullptr; };
    // A quarter of the 240 px bar is 60 px, so x = 30 lies in the filled part and x = 120 beyond
    // it.
    paint.progress = 0.25;
    const QImage canvas = painted(*shape, paint);
    EXPECT_EQ(canvas.pixelColor(10 + 60, 10 + 60), QColor(Qt::green));
    // The second tile starts at 121, so this pixel is near its middle. It must show the
    // placeholder because the callback returned null for that tile.
    EXPECT_EQ(canvas.pixelColor(10 + 121 + 60, 10 + 60), QColor(Qt::gray));
    // The bar's centre is at 123 + 2 = 125 in the block, which is 135 on the canvas.
    const int barY = 10 + int(shape->uploadBar->center().y());
    EXPECT_EQ(canvas.pixelColor(10 + 30, barY), kColors.accent);
    EXPECT_EQ(canvas.pixelColor(10 + 120, barY), kColors.tileFill);

    paint.progress.reset();
    // Without a known progress nothing is filled: the pixel that had the accent a moment ago now
    // shows the plain track.
    EXPECT_EQ(painted(*shape, paint).pixelColor(10 + 30, barY), kColors.tileFill);
}
