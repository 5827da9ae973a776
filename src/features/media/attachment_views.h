#pragma once

#include "core/ui/media_icons.h"
#include "features/chat/records/chat_message.h"
#include "features/chat/records/outbox_media.h"
#include "features/chat/records/prepared_attachment.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPainter;
class QProgressBar;

namespace ravolin {

class CachedImageLoader;
class MediaImageView;
class ThemedText;

// "m:ss" of whole seconds, rounded: 65400 gives 1:05, 3600000 gives 60:00.
QString formatVideoDuration(qint64 ms);
// "n B" below 1 KB, whole KB below 1 MB, MB with one decimal above.
QString formatFileSize(qint64 bytes);
// The icon of a file kind, by the name's extension in lower case.
MediaIcon fileIconForName(const QString& name);

// The colours an attachment view takes from the bubble it sits in.
struct AttachmentColors {
    QColor accent;
    // The fill of a file tile: the bubble's quote fill.
    QColor tileFill;
    QColor text;
    QColor secondary;
};

// Pieces of the attachment views that bubbles painted without widgets share with them.

// The play mark in the middle of a video's tile.
void paintPlayMark(QPainter& painter, const QRectF& tile);
// The size of the duration badge showing text.
QSizeF durationBadgeSize(const QString& text);
// The duration badge: white text on a dark rounded box.
void paintDurationBadge(QPainter& painter, const QRectF& box, const QString& text);
// The play mark and, when the length is known, the duration badge 4 px in from the
// bottom-right corner.
void paintVideoOverlay(QPainter& painter, const QRectF& tile, std::optional<qint64> durationMs);
// The height of a file tile for name; it is FileAttachmentTile::kWidth wide.
int fileTileHeight(const QString& name);
// A file tile's panel, its kind's icon unless withIcon is false (a spinner takes its
// place then) and its name and size.
void paintFileTile(QPainter& painter, const QRectF& rect, const QString& name, qint64 size, const AttachmentColors& colors,
                   bool withIcon);
// Where a file tile's icon (or spinner) sits.
QRectF fileTileIconBox(const QRectF& rect);

// The tiles of a message's photos and videos: one 4:3 tile for one, two columns up to
// four, three columns above; square tiles 2 px apart with rounded corners, 240 px wide.
class MediaTileLayout final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExtent = 240;
    // The space between tiles, both ways.
    static constexpr int kGap = 2;

    MediaTileLayout(int count, const std::function<QWidget*(int index)>& tileBuilder, QWidget* parent = nullptr);

    static int columnsFor(int count);
    // The size of one tile.
    static QSize tileSize(int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_count;
};

// What lies on a video's picture: a play mark in the middle and, when the length is
// known, a duration badge ("duration-" + id) at the bottom right.
class VideoThumbnail final : public QWidget {
    Q_OBJECT
public:
    VideoThumbnail(const QString& id, std::optional<qint64> durationMs, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_badge = nullptr;
};

// A file attachment: its kind's icon (or a spinner while loading), its name and size,
// 240 px wide. Tapping runs onTap when there is one.
class FileAttachmentTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    FileAttachmentTile(const QString& name, qint64 size, AttachmentColors colors, std::function<void()> onTap = {},
                       bool loading = false, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AttachmentColors m_colors;
    std::function<void()> m_onTap;
    bool m_loading;
    qint64 m_size;
};

// Builds the voice bubble of an unsent voice message: id, waveform and length.
using LocalVoiceBubbleBuilder = std::function<QWidget*(const QString& id, const QByteArray& waveform, qint64 durationMs)>;

// The attachments of a message still being sent, from its local files: a file tile, a
// voice bubble, or the photo and video tiles; under them the upload bar
// ("uploadProgress") while progress is known.
class LocalAttachmentPreviews final : public QWidget {
    Q_OBJECT
public:
    LocalAttachmentPreviews(const QString& id, const QList<OutboxMedia>& items, std::optional<double> progress,
                            AttachmentColors colors, LocalVoiceBubbleBuilder voiceBubble = {}, QWidget* parent = nullptr);

    // Moves the upload bar; none hides it.
    void setProgress(std::optional<double> progress);

private:
    QProgressBar* m_progress;
};

// The composer's row of picked attachments ("attachmentStrip"), each with its remove
// button ("removeAttachment-" + index), then a "preparing" box while items are being
// prepared.
class ComposerAttachmentStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 76;
    static constexpr int kTileHeight = 68;
    static constexpr int kFileTileWidth = 160;

    ComposerAttachmentStrip(AttachmentColors colors, std::function<void(int index)> onRemove, QWidget* parent = nullptr);

    void setAttachments(const QList<PreparedAttachment>& attachments, bool preparing);

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();

    AttachmentColors m_colors;
    std::function<void(int)> m_onRemove;
    QWidget* m_row;
    QHBoxLayout* m_layout;
};

// One sent photo or video as a tile ("media-" + id unless the caller names it): its
// thumbnail (or the picture itself) from the media cache covering the tile, a grey box
// while it loads or when it cannot be had (onFailed runs then), a video's overlay on top.
// A button labelled "Photo" or "Video"; activating it runs onOpen.
class ChatMediaTile final : public QWidget {
    Q_OBJECT
public:
    ChatMediaTile(const ChatMedia& media, std::shared_ptr<CachedImageLoader> images, std::function<void()> onOpen,
                  std::function<void()> onFailed, QWidget* parent = nullptr);

    MediaImageView* picture() const { return m_picture; }
    // Said after the kind's label, e.g. ", 3 more"; empty for none.
    void setLabelSuffix(const QString& suffix);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();

    bool m_video;
    QString m_suffix;
    std::function<void()> m_onOpen;
    MediaImageView* m_picture;
};

// The photos and videos shared in a room, as a grid of the first four in two columns of
// 2.2:1 tiles ("shared-" + media id), 6 px apart; when there are more, the fourth tile
// carries "+" and how many more.
class AttachmentGrid final : public QWidget {
    Q_OBJECT
public:
    using Pair = std::pair<ChatMessage, ChatMedia>;
    // The most tiles shown.
    static constexpr int kShown = 4;
    static constexpr int kSpacing = 6;
    static constexpr qreal kAspect = 2.2;

    AttachmentGrid(QList<Pair> pairs, std::shared_ptr<CachedImageLoader> images,
                   std::function<void(const ChatMessage&, const ChatMedia&)> onOpen, std::function<void(const ChatMessage&)> onRefresh,
                   QWidget* parent = nullptr);

    // How many pairs the grid does not show.
    int more() const { return m_more; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();

    QList<ChatMediaTile*> m_tiles;
    QLabel* m_moreLayer = nullptr;
    int m_more = 0;
};

} // namespace ravolin
