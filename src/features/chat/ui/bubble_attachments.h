#pragma once

#include "features/chat/records/chat_message.h"
#include "features/media/attachment_views.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QUrl>
#include <functional>
#include <optional>

class QPainter;

namespace ravolin {

// One photo or video tile of a bubble. A sent attachment's picture comes from the media
// cache (its thumbnail when it has one); an unsent one's from its local file.
struct BubbleMediaTile {
    QRectF rect;
    // Among the message's photos and videos (the viewer's index), or among its unsent items.
    int index = 0;
    // Empty for an unsent item.
    QString mediaId;
    bool video = false;
    std::optional<qint64> durationMs;
    QUrl url;
    QString cacheKey;
    QString localPath;

    bool isLocal() const { return mediaId.isEmpty(); }
};

// The file tile of a bubble.
struct BubbleFileTile {
    QRectF rect;
    // Empty for an unsent file.
    QString mediaId;
    QString name;
    qint64 size = 0;
};

// Where a bubble's attachments go, relative to the top left of where the block starts:
// the sent attachments (a file tile or the photo and video tiles), the unsent ones of a
// message still being sent and, while its uploads run, the upload bar under them.
struct BubbleAttachmentsLayout {
    QSizeF size;
    QList<BubbleMediaTile> tiles;
    QList<BubbleFileTile> files;
    std::optional<QRectF> uploadBar;

    void translate(const QPointF& offset);
};

// What a point of the block opens: a sent photo or video (by its viewer index) or the
// sent file. Unsent items open nothing of their own: the bubble's tap handles them.
struct BubbleAttachmentHit {
    enum class Kind { media, file };
    Kind kind = Kind::media;
    int index = 0;
};
std::optional<BubbleAttachmentHit> hitBubbleAttachment(const BubbleAttachmentsLayout& layout, const QPointF& point);

// The block of message, or none when it shows none (a deleted message, a voice message,
// a message without attachments). uploading reserves the upload bar under unsent items.
std::optional<BubbleAttachmentsLayout> layOutBubbleAttachments(const ChatMessage& message, bool uploading);

// What painting the block needs besides its layout.
struct BubbleAttachmentsPaint {
    AttachmentColors colors;
    // The box shown while a picture loads or when it cannot be had.
    QColor placeholder;
    // The decoded picture of a tile when it is there; null otherwise.
    std::function<const QImage*(const BubbleMediaTile& tile)> picture;
    // How far the uploads are, 0..1; none leaves the bar empty.
    std::optional<double> progress;
    // The sent file is being downloaded: a turning arc takes its icon's place.
    bool downloading = false;
    int spinnerAngle = 0;
};

void paintBubbleAttachments(QPainter& painter, const BubbleAttachmentsLayout& layout, const BubbleAttachmentsPaint& paint);

} // namespace ravolin
