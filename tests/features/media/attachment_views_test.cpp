/*
 * Checks the formatting helpers and the widgets that show chat attachments, from the composer
 * strip through local previews of an upload to the grid of shared media. The helper tests are
 * plain tables of input and expected result. The widget tests put a real widget into an
 * AttachUiHost, let it settle where layout matters, then look its parts up by object name and read
 * their geometry, accessible names or state. Taps reach the widget through the host and come back
 * through callbacks that write into local lists. Image loading is asynchronous, so tests that
 * depend on its outcome poll with waitUntil before they assert.
 */
#include "features/chat/ui/attach_ui_host.h"
#include "features/media/attachment_views.h"
#include "features/media/media_image_view.h"
#include "media_fixtures.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// One palette serves the strip and the local previews. No test reads a colour back, so the values
// can change without touching an expectation.
const AttachmentColors kColors{QColor(0x5B, 0x4C, 0xF0), QColor(0xEE, 0xEC, 0xFF), QColor(0x20, 0x20, 0x26), QColor(0x70, 0x70, 0x7A)};

// Builds the smallest attachment the widgets accept. The size is a fixed 2048 whatever is on disk,
// and the path need not exist, which lets a test pass a picture that cannot be loaded.
PreparedAttachment attachment(ChatMediaKind kind, QString path, std::optional<QString> name = std::nullopt) {
    PreparedAttachment item;
    item.kind = kind;
    item.path = std::move(path);
    item.name = std::move(name);
    item.size = 2048;
    return item;
}

OutboxMedia outbox(PreparedAttachment file) {
    OutboxMedia media;
    media.file = std::move(file);
    return media;
}

} // namespace

// Durations round to the nearest second before they are split: 59,499 ms gives 0:59 and 59,500 ms
// gives 1:00. Minutes do not roll over into hours, so 3,600,000 ms reads 60:00.
TEST(AttachmentFormats, DurationsSizesAndFileIcons) {
    const QList<std::pair<qint64, QString>> durations{{65'400, u"1:05"_s}, {3'600'000, u"60:00"_s}, {59'499, u"0:59"_s},
                                                      {59'500, u"1:00"_s}, {0, u"0:00"_s}};
    for (const auto& [ms, text] : durations) {
        EXPECT_EQ(formatVideoDuration(ms), text) << ms;
    }
    // The unit is picked from the byte count before rounding. 1,048,575 is below 1,048,576 and
    // therefore stays in KB, where it rounds up to 1024 KB. Whole KB round half up: 1535 / 1024 is
    // just under 1.5 and gives 1, 1536 gives 2.
    const QList<std::pair<qint64, QString>> sizes{{1023, u"1023 B"_s},      {1024, u"1 KB"_s},         {1535, u"1 KB"_s},
                                                  {1536, u"2 KB"_s},        {1'048'575, u"1024 KB"_s}, {1'048'576, u"1.0 MB"_s},
                                                  {26'214'400, u"25.0 MB"_s}};
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(formatFileSize(bytes), text) << bytes;
    }
    // Upper-case extensions count like lower-case ones. A name with an unlisted extension, or with
    // no dot at all such as README, falls back to the general file icon.
    const QList<std::pair<QString, MediaIcon>> icons{{u"archive.7z"_s, MediaIcon::folderZip},   {u"REPORT.PDF"_s, MediaIcon::pictureAsPdf},
                                                     {u"notes.txt"_s, MediaIcon::description},  {u"sums.csv"_s, MediaIcon::tableChart},
                                                     {u"deck.pptx"_s, MediaIcon::slideshow},    {u"song.m4a"_s, MediaIcon::audioFile},
                                                     {u"shot.HEIC"_s, MediaIcon::image},        {u"clip.mov"_s, MediaIcon::movie},
                                                     {u"data.bin"_s, MediaIcon::insertDriveFile}, {u"README"_s, MediaIcon::insertDriveFile}};
    for (const auto& [name, icon] : icons) {
        EXPECT_EQ(fileIconForName(name), icon) << name.toStdString();
    }
}

TEST(MediaTileLayout, ColumnsAndTileShapesByCount) {
    const QList<std::pair<int, int>> columns{{1, 1}, {2, 2}, {4, 2}, {5, 3}, {10, 3}};
    for (const auto& [count, expected] : columns) {
        EXPECT_EQ(MediaTileLayout::columnsFor(count), expected) << count;
    }
    // Tiles share a width of 240 with gaps of 2. Two columns leave (240 - 2) / 2 = 119, three
    // leave (240 - 4) / 3 = 78 after rounding down. A single tile is 240 by 180 instead of square.
    EXPECT_EQ(MediaTileLayout::tileSize(1), QSize(240, 180));
    EXPECT_EQ(MediaTileLayout::tileSize(2), QSize(119, 119));
    EXPECT_EQ(MediaTileLayout::tileSize(5), QSize(78, 78));
    MediaTileLayout five(5, [](int) { return new QWidget; });
    // Five tiles in three columns need two rows, so the height is 78 + 2 + 78 = 158. The width
    // stays 240 although three tiles and two gaps fill only 238.
    EXPECT_EQ(five.sizeHint(), QSize(240, 2 * 78 + 2));
    const QList<QWidget*> tiles = five.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(tiles.size(), 5);
    // Index 4 is the second tile of the second row, hence x and y are both 78 + 2 = 80. The
    // geometry is read without showing the widget or running the event loop, so placing the tiles
    // must not wait for either.
    EXPECT_EQ(tiles[4]->geometry(), QRect(80, 80, 78, 78));
}

TEST(ComposerAttachmentStrip, ShowsEachTileWithItsRemoveButtonThenThePreparingBox) {
    AttachUiHost host;
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(u"a.jpg"_s), encodedJpeg({64, 48})));
    QList<int> removed;
    // The strip reports a removal only as an index into the list it was last given. The callback
    // captures the local list by reference, so the list has to outlive the taps.
    auto* strip = new ComposerAttachmentStrip(kColors, [&](int index) { removed << index; });
    host.add(strip);
    strip->setAttachments({attachment(ChatMediaKind::image, dir.filePath(u"a.jpg"_s)), attachment(ChatMediaKind::image, dir.filePath(u"missing.jpg"_s)),
                           attachment(ChatMediaKind::file, dir.filePath(u"f.pdf"_s), u"Quarterly report.pdf"_s)},
                          true);
    host.settle();
    EXPECT_EQ(strip->objectName(), u"attachmentStrip"_s);
    EXPECT_EQ(strip->height(), 76);
    const QList<int> widths{68, 68, 160};
    for (int i = 0; i < 3; ++i) {
        QWidget* holder = host.find(u"pick-"_s + QString::number(i));
        ASSERT_NE(holder, nullptr);
        // The holder is 6 wider than the tile inside it, so the picture holders measure 74 and the
        // file holder 166.
        EXPECT_EQ(holder->width() - 6, widths[i]) << i;
        QWidget* remove = host.find(u"removeAttachment-"_s + QString::number(i));
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->accessibleName(), u"Remove"_s);
    }
    EXPECT_NE(host.find(u"preparing"_s), nullptr);
    // Tapping reports index 1 and changes nothing else: pick-1 is still found just below. The
    // owner of the list has to call setAttachments to make the tile go.
    host.tap(u"removeAttachment-1"_s);
    EXPECT_EQ(removed, QList<int>{1});
    // The picture that cannot be read shows the faint box, the readable one its image.
    auto* missing = host.find(u"pick-1"_s)->findChild<MediaImageView*>();
    auto* shown = host.find(u"pick-0"_s)->findChild<MediaImageView*>();
    // Both loads finish in their own time, so the test waits for the two phases together. This has
    // to come before the next setAttachments, which replaces the tiles these pointers came from.
    ASSERT_TRUE(waitUntil([&] { return missing->phase() == MediaImageView::Phase::failed && shown->phase() == MediaImageView::Phase::shown; }));

    // A second call replaces the earlier list instead of adding to it. With one picture and the
    // flag off, both the preparing box and the button of index 1 must be gone.
    strip->setAttachments({attachment(ChatMediaKind::image, dir.filePath(u"a.jpg"_s))}, false);
    host.settle();
    EXPECT_EQ(host.find(u"preparing"_s), nullptr);
    EXPECT_EQ(host.find(u"removeAttachment-1"_s), nullptr);
}

TEST(LocalAttachmentPreviews, AFileTileAVoiceBubbleOrPictureTilesWithTheUploadBarWhileProgressIsKnown) {
    AttachUiHost host;
    auto* file = new LocalAttachmentPreviews(u"c1"_s, {outbox(attachment(ChatMediaKind::file, u"/x/f.pdf"_s, u"f.pdf"_s))}, 0.25, kColors);
    host.add(file);
    auto* tile = file->findChild<FileAttachmentTile*>();
    ASSERT_NE(tile, nullptr);
    // Known upload progress is shown by the bar alone; the file tile does not count as loading at
    // 0.25.
    EXPECT_FALSE(tile->isLoading());
    auto* bar = file->findChild<QProgressBar*>(u"uploadProgress"_s);
    ASSERT_NE(bar, nullptr);
    // isHidden tells whether the bar itself was hidden, while isVisible would also depend on its
    // parents being shown.
    EXPECT_FALSE(bar->isHidden());
    // Progress is a fraction, and the bar counts in thousandths: 0.25 becomes 250.
    EXPECT_EQ(bar->value(), 250);
    EXPECT_EQ(bar->width(), 240);
    // Without a progress value the bar is hidden but stays in the widget tree, so the pointer
    // remains usable.
    file->setProgress(std::nullopt);
    EXPECT_TRUE(bar->isHidden());

    PreparedAttachment voice = attachment(ChatMediaKind::audio, u"/x/v.m4a"_s);
    voice.waveform = QByteArray(64, 9);
    voice.durationMs = 4200;
    QString builtFor;
    auto* voiceView = new LocalAttachmentPreviews(u"c2"_s, {outbox(voice)}, std::nullopt, kColors,
                                                  [&](const QString& id, const QByteArray& waveform, qint64 durationMs) {
                                                      // The builder is called with the client id prefixed
                                                      // by local-, so c2 arrives as local-c2, together
                                                      // with the 64 waveform bytes and the 4200 ms.
                                                      // Joining them into one string checks the three
                                                      // arguments at once.
                                                      builtFor = id + u':' + QString::number(waveform.size()) + u':' + QString::number(durationMs);
                                                      return new QWidget;
                                                  });
    host.add(voiceView);
    EXPECT_EQ(builtFor, u"local-c2:64:4200"_s);
    EXPECT_EQ(voiceView->findChild<FileAttachmentTile*>(), nullptr);

    PreparedAttachment video = attachment(ChatMediaKind::video, u"/x/v.mp4"_s);
    video.durationMs = 65'400;
    auto* pictures = new LocalAttachmentPreviews(u"c3"_s, {outbox(attachment(ChatMediaKind::image, u"/x/a.jpg"_s)), outbox(video)}, 0.5, kColors);
    host.add(pictures);
    EXPECT_NE(pictures->findChild<QWidget*>(u"local-0"_s), nullptr);
    EXPECT_NE(pictures->findChild<QWidget*>(u"local-1"_s), nullptr);
    // Names carry the position in the list, so the video in second place has the badge
    // duration-local-1. Its 65,400 ms go through the same rounding as in the table above and read
    // 1:05.
    QWidget* badge = pictures->findChild<QWidget*>(u"duration-local-1"_s);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->accessibleName(), u"1:05"_s);
}

namespace {

// n shared photos (a video at odd positions), each of its own message, thumbnails known to the images.
QList<AttachmentGrid::Pair> sharedPairs(int n, ScriptedImages& images) {
    QList<AttachmentGrid::Pair> pairs;
    for (int i = 0; i < n; ++i) {
        ChatMessage message;
        message.clientId = u"c"_s + QString::number(i);
        ChatMedia media;
        media.id = u"s"_s + QString::number(i);
        media.kind = i % 2 ? ChatMediaKind::video : ChatMediaKind::image;
        media.url = u"https://cdn/"_s + media.id;
        media.thumbUrl = u"https://cdn/"_s + media.id + u"-thumb"_s;
        // ScriptedImages serves the links held in working. A test makes one thumbnail fail by
        // taking its link out again.
        images.working.insert(*media.thumbUrl);
        message.media = {media};
        pairs << AttachmentGrid::Pair{message, media};
    }
    return pairs;
}

} // namespace

TEST(AttachmentGrid, FourTilesInTwoColumnsAndTheRestCountedOnTheFourth) {
    // Accessible names are translated, so the whole test runs once per language with a fresh host,
    // image source and list of opened media.
    for (const bool mongolian : {false, true}) {
        AttachUiHost host(mongolian);
        auto images = std::make_shared<ScriptedImages>();
        QStringList opened;
        auto* grid = new AttachmentGrid(
            sharedPairs(7, *images), images,
            [&](const ChatMessage& message, const ChatMedia& media) { opened << message.clientId + u"/"_s + media.id; }, [](const ChatMessage&) {});
        host.add(grid);
        host.add(new QWidget, 1);
        host.settle();
        // Seven pairs fill four tiles, s0 to s3, and leave 7 - 4 = 3 for the count. No widget is
        // built for s4 and later.
        EXPECT_EQ(grid->more(), 3);
        EXPECT_EQ(host.find(u"shared-s4"_s), nullptr);
        QWidget* first = host.find(u"shared-s0"_s);
        QWidget* fourth = host.find(u"shared-s3"_s);
        ASSERT_TRUE(first && fourth);
        // The tile shape is about 2.2 to 1. The tolerance absorbs the rounding of width and height
        // to whole pixels.
        EXPECT_NEAR(first->width() / double(first->height()), 2.2, 0.05);
        // The fourth tile sits in the second column of the second row, one tile and a gap of 6
        // away from the grid's own corner in both directions.
        EXPECT_EQ(fourth->x(), first->width() + 6);
        EXPECT_EQ(fourth->y(), first->height() + 6);
        EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width()));
        EXPECT_EQ(host.find<QLabel>(u"sharedMore"_s)->text(), u"+3"_s);
        EXPECT_EQ(first->accessibleName(), mongolian ? u"Зураг"_s : u"Photo"_s);
        EXPECT_EQ(fourth->accessibleName(), mongolian ? u"Видео, бас 3"_s : u"Video, 3 more"_s);
        // The tile that carries the count still opens its own media, s3 of message c3, and not one
        // of the three left out.
        host.tap(u"shared-s3"_s);
        EXPECT_EQ(opened, QStringList{u"c3/s3"_s});
        // Thumbnails load under their own cache key, never the link.
        EXPECT_TRUE(images->asked.contains(u"https://cdn/s0-thumb as media:s0:thumb"_s));
    }
}

TEST(AttachmentGrid, FourPairsShowNoCountAndAThumbnailThatFailsAsksForFreshLinks) {
    AttachUiHost host;
    auto images = std::make_shared<ScriptedImages>();
    QList<AttachmentGrid::Pair> pairs = sharedPairs(4, *images);
    // Only the third thumbnail stops loading, so the callback must name message c2 and no other.
    images->working.remove(*pairs[2].second.thumbUrl);
    QStringList refreshed;
    auto* grid = new AttachmentGrid(pairs, images, [](const ChatMessage&, const ChatMedia&) {},
                                    [&](const ChatMessage& message) { refreshed << message.clientId; });
    host.add(grid);
    ASSERT_TRUE(waitUntil([&] { return !refreshed.isEmpty(); }));
    // Settling after the first callback gives a repeated or wrong refresh request the chance to
    // arrive before the list is compared.
    host.settle();
    EXPECT_EQ(refreshed, QStringList{u"c2"_s});
    EXPECT_EQ(grid->more(), 0);
    EXPECT_EQ(host.find(u"sharedMore"_s), nullptr);
    EXPECT_EQ(host.find(u"shared-s3"_s)->accessibleName(), u"Video"_s);
}
