/*
 * Builds the widgets that show chat attachments, both local ones still being sent or picked and
 * remote ones loaded through the image cache. Pictures go through MediaImageView, with a
 * VideoThumbnail laid over those that are videos; files are drawn by free paint functions whose
 * measuring helpers also size the widgets, so measured and painted text must use the same fonts.
 * Taps and removals leave through callbacks given at construction. Widgets with translated labels
 * set them in retranslate(), which gives up while no LocalizationsScope is found and is run again
 * from event().
 */
#include "features/media/attachment_views.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/text_style.h"
#include "core/ui/image_source.h"
#include "core/ui/progress_spinner.h"
#include "features/media/file_names.h"
#include "features/media/media_image_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Corner radius of a media tile, a file tile and a strip tile.
constexpr qreal kTileRadius = 12;
// The file tile's icon box and the gap after it.
constexpr int kFileIconBox = 36;
constexpr int kFileIconGap = 10;
// The file tile's inner padding.
constexpr int kFilePadding = 10;
// The strip's margins at its ends and the space after each tile.
constexpr int kStripMargin = 12;
constexpr int kStripSpacing = 6;
// The strip's remove button: circle radius and icon size.
constexpr int kRemoveRadius = 10;
constexpr int kRemoveIcon = 14;

// Measuring and painting code both get their fonts here. A text measured with one size and weight
// must be painted with the same pair, or it no longer fits the box computed for it.
QFont fontOf(int size, QFont::Weight weight) {
    return TextStyle(size, weight).font();
}

// A button-like circle with a close mark, over the top-right corner of a strip tile.
class RemoveButton final : public QWidget {
public:
    RemoveButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setFixedSize(2 * kRemoveRadius, 2 * kRemoveRadius);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawEllipse(rect());
        // Centres the icon in the circle: with a 20 px widget and a 14 px icon the inset is 3 px
        // on each side.
        const qreal inset = (width() - kRemoveIcon) / 2.0;
        paintMediaIcon(painter, MediaIcon::close, QRectF(inset, inset, kRemoveIcon, kRemoveIcon), Qt::white);
    }
    // The widget is a 20 px square, so its corners lie outside the circle. The distance from the
    // centre (10, 10) decides: a release at (3, 3) is about 9.9 away and counts, one at (2, 2) is
    // about 11.3 away and does not. The base class is not called, so a release in a corner is not
    // passed on to the tile below.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPointF centre = QRectF(rect()).center();
        const QPointF offset = event->position() - centre;
        // Only a tap inside the circle counts.
        if (event->button() == Qt::LeftButton && std::hypot(offset.x(), offset.y()) <= kRemoveRadius && m_onTap) {
            m_onTap();
        }
    }
    // Keys other than Space and Return go to the base class, which keeps Tab navigation and the
    // parent's own key handling working.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_onTap) {
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// A picture tile of a local file: the thumbnail (or the file itself), a video's overlay.
QWidget* localPictureTile(const PreparedAttachment& item, const QString& overlayId, QWidget* parent) {
    auto* picture = new MediaImageView(MediaImageView::Fit::cover, MediaImageView::Placeholder::greyBox, parent);
    picture->setCornerRadius(kTileRadius);
    // A missing thumbnail path falls back to the item's own path.
    picture->setSource(std::make_shared<LocalFileImage>(item.thumbPath.value_or(item.path)));
    if (item.kind == ChatMediaKind::video) {
        // The overlay is owned by the picture and follows its size by itself, so no pointer to it
        // is kept.
        new VideoThumbnail(overlayId, item.durationMs, picture);
    }
    return picture;
}

// A strip tile of a file: its icon and name in a filled box.
class StripFileTile final : public QWidget {
public:
    StripFileTile(const PreparedAttachment& item, AttachmentColors colors, QWidget* parent)
        : QWidget(parent), m_colors(colors), m_name(item.name.value_or(QString())), m_icon(fileIconForName(m_name)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colors.tileFill);
        painter.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
        const int iconSize = 24;
        paintMediaIcon(painter, m_icon, QRectF(8, (height() - iconSize) / 2.0, iconSize, iconSize), m_colors.accent);
        painter.setPen(m_colors.text);
        painter.setFont(fontOf(12, QFont::DemiBold));
        // The text starts 38 px from the left (8 margin, 24 icon, 6 gap) and ends 8 px before the
        // right edge, so a tile 146 px wide leaves 100 px for the name.
        const QRect textBox(8 + iconSize + 6, 4, width() - (8 + iconSize + 6) - 8, height() - 8);
        const QFontMetrics metrics(painter.font());
        // As many lines as fit the box, but at least one and at most four: a box 50 px high with
        // 16 px line spacing gets three.
        const int maxLines = std::min(4, std::max(1, textBox.height() / metrics.lineSpacing()));
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWrapAnywhere,
                         elidedLines(metrics, m_name, textBox.width(), maxLines));
    }

private:
    // Breaks the text by hand so that the last line can be elided, which drawText does not do for
    // wrapped text. Earlier lines take the longest start of the rest that fits the width; the last
    // line takes what remains and elides it. An empty text gives an empty string.
    static QString elidedLines(const QFontMetrics& metrics, const QString& text, int width, int lines) {
        QString rest = text;
        QStringList out;
        for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
            if (line == lines - 1) {
                out << metrics.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            int fit = rest.size();
            // Stops at one character even if that is wider than the box. Otherwise a very narrow
            // tile would cut empty pieces and the rest would never get shorter.
            while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > width) {
                --fit;
            }
            out << rest.left(fit);
            rest = rest.mid(fit);
        }
        return out.join(u'\n');
    }

    AttachmentColors m_colors;
    // Declared before m_icon because members are initialised in this order and the icon is looked
    // up from the finished name.
    QString m_name;
    MediaIcon m_icon;
};

} // namespace

// Rounds to whole seconds before splitting them, so the seconds part cannot show 60: 59,600 ms
// becomes 60 s and gives "1:00", and 65,400 ms gives "1:05". There is no hours part, so an hour
// reads "60:00".
QString formatVideoDuration(qint64 ms) {
    const qint64 seconds = std::llround(static_cast<double>(ms) / 1000.0);
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

// Units are steps of 1024. Bytes are exact, KB are rounded to whole numbers and MB keep one
// decimal: 1023 gives "1023 B", 1536 gives "2 KB" and 1,572,864 gives "1.5 MB". The unit is chosen
// before rounding, so a size just below 1,048,576 reads "1024 KB".
QString formatFileSize(qint64 bytes) {
    if (bytes < 1024) {
        return QString::number(bytes) + u" B"_s;
    }
    if (bytes >= 1'048'576) {
        return QString::number(static_cast<double>(bytes) / 1'048'576.0, 'f', 1) + u" MB"_s;
    }
    return QString::number(std::llround(static_cast<double>(bytes) / 1024.0)) + u" KB"_s;
}

// The table is built on the first call and kept. The lookup is exact, so a key must be spelled the
// way fileExtensionOf() returns the extension; an extension that is not listed gets the general
// file icon.
MediaIcon fileIconForName(const QString& name) {
    static const QHash<QString, MediaIcon> icons{
        {u"pdf"_s, MediaIcon::pictureAsPdf}, {u"doc"_s, MediaIcon::description},  {u"docx"_s, MediaIcon::description},
        {u"odt"_s, MediaIcon::description},  {u"rtf"_s, MediaIcon::description},  {u"txt"_s, MediaIcon::description},
        {u"xls"_s, MediaIcon::tableChart},   {u"xlsx"_s, MediaIcon::tableChart},   {u"ods"_s, MediaIcon::tableChart},
        {u"csv"_s, MediaIcon::tableChart},   {u"ppt"_s, MediaIcon::slideshow},     {u"pptx"_s, MediaIcon::slideshow},
        {u"zip"_s, MediaIcon::folderZip},    {u"rar"_s, MediaIcon::folderZip},     {u"7z"_s, MediaIcon::folderZip},
        {u"mp3"_s, MediaIcon::audioFile},    {u"m4a"_s, MediaIcon::audioFile},     {u"wav"_s, MediaIcon::audioFile},
        {u"jpg"_s, MediaIcon::image},        {u"jpeg"_s, MediaIcon::image},        {u"png"_s, MediaIcon::image},
        {u"gif"_s, MediaIcon::image},        {u"heic"_s, MediaIcon::image},        {u"mp4"_s, MediaIcon::movie},
        {u"mov"_s, MediaIcon::movie},
    };
    return icons.value(fileExtensionOf(name), MediaIcon::insertDriveFile);
}

// Shared paint pieces

void paintPlayMark(QPainter& painter, const QRectF& tile) {
    constexpr qreal kPlay = 40;
    paintMediaIcon(painter, MediaIcon::playCircle, QRectF(tile.center() - QPointF(kPlay / 2, kPlay / 2), QSizeF(kPlay, kPlay)),
                   Qt::white);
}

// Adds 6 px at each side and 2 px above and below the text. The font has to stay the one
// paintDurationBadge() uses.
QSizeF durationBadgeSize(const QString& text) {
    const QFontMetrics metrics(fontOf(12, QFont::Normal));
    return QSizeF(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
}

// Expects a box of durationBadgeSize() for the same text. The painter's state is saved and
// restored because pen, brush, font and render hint are changed here.
void paintDurationBadge(QPainter& painter, const QRectF& box, const QString& text) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(Qt::white);
    painter.setFont(fontOf(12, QFont::Normal));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

// Paints straight into a larger picture, where VideoThumbnail does the same job as a widget. The
// badge sits 4 px from the right and bottom edges: a 40 by 18 badge on a 100 by 100 tile at the
// origin starts at (56, 78). Without a duration only the play mark is drawn.
void paintVideoOverlay(QPainter& painter, const QRectF& tile, std::optional<qint64> durationMs) {
    painter.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the overlay
    // paint outside that area.
    painter.setClipRect(tile, Qt::IntersectClip);
    paintPlayMark(painter, tile);
    if (durationMs) {
        const QString text = formatVideoDuration(*durationMs);
        const QSizeF size = durationBadgeSize(text);
        paintDurationBadge(painter, QRectF(tile.right() - 4 - size.width(), tile.bottom() - 4 - size.height(), size.width(), size.height()),
                           text);
    }
    painter.restore();
}

namespace {

// The name's lines in the file tile: wrapped anywhere, at most four, the last elided.
struct FileTileText {
    QString name;
    int nameHeight = 0;
    int sizeHeight = 0;
};

// Gives the name as it will be drawn together with the heights of both texts. Sizing and painting
// both call this, so they agree on line breaks as long as they pass the same width.
FileTileText fileTileText(const QString& name, int textWidth) {
    const QFontMetrics nameMetrics(fontOf(13, QFont::Bold));
    const int maxHeight = nameMetrics.lineSpacing() * 4;
    const auto heightOf = [&](const QString& text) {
        // The rectangle is far taller than a name needs, so the height that comes back depends on
        // the wrapping at textWidth alone.
        return nameMetrics.boundingRect(QRect(0, 0, textWidth, 100'000), Qt::TextWrapAnywhere, text).height();
    };
    FileTileText text{name, std::min(heightOf(name), maxHeight), QFontMetrics(fontOf(11, QFont::Normal)).height()};
    if (heightOf(name) > maxHeight) {
        // Drops characters from the end until the name with its ellipsis fits into four lines,
        // measuring again after each one. The limit of one character ends the loop when the width
        // is too small for a fit. The height stored above is already capped at four lines and
        // stays as it is.
        while (text.name.size() > 1 && heightOf(text.name + u"…"_s) > maxHeight) {
            text.name.chop(1);
        }
        text.name += u"…"_s;
    }
    return text;
}

// 10 px padding, the 36 px icon box and a 10 px gap put the text 56 px from the tile's left edge.
// The space stays reserved when no icon is painted.
constexpr int kFileTextLeft = kFilePadding + kFileIconBox + kFileIconGap;
constexpr int kFileTextWidth = FileAttachmentTile::kWidth - kFileTextLeft - kFilePadding;

} // namespace

int fileTileHeight(const QString& name) {
    const FileTileText text = fileTileText(name, kFileTextWidth);
    return std::max(kFileIconBox, text.nameHeight + 2 + text.sizeHeight) + 2 * kFilePadding;
}

// Shared by the icon painting and the loading spinner, so that both have the same centre.
QRectF fileTileIconBox(const QRectF& rect) {
    return QRectF(rect.left() + kFilePadding, rect.center().y() - kFileIconBox / 2.0, kFileIconBox, kFileIconBox);
}

// The rectangle should be as high as fileTileHeight() says for the name, since the texts are not
// shortened to a lower one. With withIcon false the icon box stays empty for whatever the caller
// shows there.
void paintFileTile(QPainter& painter, const QRectF& rect, const QString& name, qint64 size, const AttachmentColors& colors,
                   bool withIcon) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.tileFill);
    painter.drawRoundedRect(rect, kTileRadius, kTileRadius);
    if (withIcon) {
        constexpr qreal kIcon = 34;
        const QRectF box = fileTileIconBox(rect);
        paintMediaIcon(painter, fileIconForName(name), QRectF(box.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon)),
                       colors.accent);
    }
    const int textWidth = int(rect.width()) - kFileTextLeft - kFilePadding;
    const FileTileText text = fileTileText(name, textWidth);
    // Centres name, 2 px gap and size line as one block: in a tile 56 px high with texts of 17 and
    // 14 px it starts 11.5 px below the top.
    const qreal top = rect.top() + (rect.height() - text.nameHeight - 2 - text.sizeHeight) / 2;
    const qreal left = rect.left() + kFileTextLeft;
    painter.setPen(colors.text);
    painter.setFont(fontOf(13, QFont::Bold));
    painter.drawText(QRectF(left, top, textWidth, text.nameHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text.name);
    painter.setPen(colors.secondary);
    painter.setFont(fontOf(11, QFont::Normal));
    painter.drawText(QRectF(left, top + text.nameHeight + 2, textWidth, text.sizeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     formatFileSize(size));
    painter.restore();
}

// MediaTileLayout

MediaTileLayout::MediaTileLayout(int count, const std::function<QWidget*(int)>& tileBuilder, QWidget* parent)
    : QWidget(parent), m_count(std::max(count, 1)) {
    const int columns = columnsFor(m_count);
    const QSize tile = tileSize(m_count);
    for (int i = 0; i < m_count; ++i) {
        QWidget* child = tileBuilder(i);
        child->setParent(this);
        // Fills row by row: with three columns, index 4 lands in column 1 of row 1.
        child->setGeometry((i % columns) * (tile.width() + kGap), (i / columns) * (tile.height() + kGap), tile.width(), tile.height());
    }
    setFixedSize(sizeHint());
}

// One tile stands alone, two to four use two columns, and five or more use three.
int MediaTileLayout::columnsFor(int count) {
    if (count <= 1) {
        return 1;
    }
    return count > 4 ? 3 : 2;
}

// Splits the extent, less the gaps, evenly among the columns into square tiles; a single tile gets
// the full width at 4:3. The integer division may leave a pixel or two free at the right: if the
// extent were 240 and the gap 4, three columns would give 232 / 3 = 77.
QSize MediaTileLayout::tileSize(int count) {
    const int columns = columnsFor(count);
    const int side = (kExtent - (columns - 1) * kGap) / columns;
    return columns == 1 ? QSize(kExtent, kExtent * 3 / 4) : QSize(side, side);
}

QSize MediaTileLayout::sizeHint() const {
    const int columns = columnsFor(m_count);
    // Rounds up so that a partly filled last row counts: five tiles in three columns give (5 + 2)
    // / 3 = 2 rows.
    const int rows = (m_count + columns - 1) / columns;
    const QSize tile = tileSize(m_count);
    return {kExtent, rows * tile.height() + (rows - 1) * kGap};
}

// VideoThumbnail

VideoThumbnail::VideoThumbnail(const QString& id, std::optional<qint64> durationMs, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (durationMs) {
        m_badge = new QWidget(this);
        m_badge->setObjectName(u"duration-"_s + id);
        // The accessible name is also the text that is measured here and painted in eventFilter(),
        // so the spoken and the visible duration are the same.
        m_badge->setAccessibleName(formatVideoDuration(*durationMs));
        m_badge->resize(durationBadgeSize(m_badge->accessibleName()).toSize());
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge->installEventFilter(this);
    }
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

// Serves two watched objects. A resize of the parent moves the overlay and its badge along, and
// the parent still handles the event itself. A paint of the badge is done here in full.
bool VideoThumbnail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (m_badge) {
            m_badge->move(width() - m_badge->width() - 4, height() - m_badge->height() - 4);
        }
    }
    if (watched == m_badge && event->type() == QEvent::Paint) {
        QPainter painter(m_badge);
        paintDurationBadge(painter, QRectF(m_badge->rect()), m_badge->accessibleName());
        // Reports the paint as handled, so the plain QWidget's own painting does not follow.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    paintPlayMark(painter, QRectF(rect()));
    if (m_badge) {
        // The constructor sizes the overlay but does not place the badge. This puts it in its
        // corner even if the parent is not resized afterwards; later calls find it there already.
        m_badge->move(width() - m_badge->width() - 4, height() - m_badge->height() - 4);
    }
}

// FileAttachmentTile

FileAttachmentTile::FileAttachmentTile(const QString& name, qint64 size, AttachmentColors colors, std::function<void()> onTap, bool loading,
                                       QWidget* parent)
    : QWidget(parent), m_colors(colors), m_onTap(std::move(onTap)), m_loading(loading), m_size(size) {
    setObjectName(u"fileTile"_s);
    // paintEvent() reads the name back from here. The height is fixed from the name at
    // construction, so a later change of the accessible name would not adjust it.
    setAccessibleName(name);
    setAccessibleDescription(formatFileSize(size));
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
    }
    if (m_loading) {
        auto* spinner = new ProgressSpinner(this, 28);
        spinner->setColor(m_colors.accent);
        // The widget does not have its final size yet, so the icon box is taken from the size it
        // is about to get. Subtracting half of 28 px turns the box's centre into the spinner's
        // top-left corner.
        spinner->move(fileTileIconBox(QRectF(0, 0, kWidth, fileTileHeight(name))).center().toPoint() - QPoint(14, 14));
    }
    setFixedSize(kWidth, fileTileHeight(name));
}

void FileAttachmentTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFileTile(painter, QRectF(rect()), accessibleName(), m_size, m_colors, !m_loading);
}

void FileAttachmentTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile, after dragging away, does not count. Without a tap handler the
    // event goes to the base class, which ignores it so that a parent can take it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// LocalAttachmentPreviews

LocalAttachmentPreviews::LocalAttachmentPreviews(const QString& id, const QList<OutboxMedia>& items, std::optional<double> progress,
                                                 AttachmentColors colors, LocalVoiceBubbleBuilder voiceBubble, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The first item's kind picks the view for the whole list. A file or audio item is shown
    // alone, and only the picture grid goes through all items. Audio becomes a voice bubble if a
    // builder was given, else a file tile.
    const PreparedAttachment first = items.isEmpty() ? PreparedAttachment() : items.first().file;
    if (first.kind == ChatMediaKind::file) {
        column->addWidget(new FileAttachmentTile(first.name.value_or(QString()), first.size, colors, {}, false, this));
    } else if (first.kind == ChatMediaKind::audio && voiceBubble) {
        column->addWidget(voiceBubble(u"local-"_s + id, first.waveform.value_or(QByteArray()), first.durationMs.value_or(0)));
    } else if (first.kind == ChatMediaKind::audio) {
        column->addWidget(new FileAttachmentTile(first.name.value_or(QString()), first.size, colors, {}, false, this));
    } else {
        // The builder may capture the items by reference because MediaTileLayout calls it only
        // inside its constructor.
        column->addWidget(new MediaTileLayout(
            static_cast<int>(items.size()),
            [&](int i) {
                QWidget* tile = localPictureTile(items[i].file, u"local-"_s + QString::number(i), nullptr);
                tile->setObjectName(u"local-"_s + QString::number(i));
                return tile;
            },
            this));
    }
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"uploadProgress"_s);
    // QProgressBar counts in integers, so the fraction is mapped to thousandths: 0.4567 becomes
    // 457.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(MediaTileLayout::kExtent, 4);
    QPalette bar = m_progress->palette();
    bar.setColor(QPalette::Highlight, colors.accent);
    bar.setColor(QPalette::Base, colors.tileFill);
    m_progress->setPalette(bar);
    column->addWidget(m_progress);
    setProgress(progress);
}

void LocalAttachmentPreviews::setProgress(std::optional<double> progress) {
    m_progress->setVisible(progress.has_value());
    if (progress) {
        m_progress->setValue(static_cast<int>(std::lround(std::clamp(*progress, 0.0, 1.0) * 1000)));
    }
}

// ComposerAttachmentStrip

ComposerAttachmentStrip::ComposerAttachmentStrip(AttachmentColors colors, std::function<void(int)> onRemove, QWidget* parent)
    : QWidget(parent), m_colors(colors), m_onRemove(std::move(onRemove)) {
    setObjectName(u"attachmentStrip"_s);
    setFixedHeight(kHeight);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(u"background: transparent;"_s);
    m_row = new QWidget;
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(kStripMargin, (kHeight - kTileHeight) / 2, kStripMargin, (kHeight - kTileHeight) / 2);
    // The space between tiles is part of each holder's width, so the layout adds none.
    m_layout->setSpacing(0);
    m_layout->addStretch();
    scroll->setWidget(m_row);
    // QScrollArea::setWidget() switches the widget's background filling on, so it has to be
    // switched off after that call for the strip to stay transparent.
    m_row->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// Rebuilds the strip from scratch on each call. The remove buttons depend on this: each one holds
// the index its item had in this list, so the strip must be set again after an item is removed or
// moved.
void ComposerAttachmentStrip::setAttachments(const QList<PreparedAttachment>& attachments, bool preparing) {
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A remove button may be handling the tap that got here: the old tiles leave
            // the strip now and are deleted once that is done.
            widget->hide();
            // Detaching also keeps the old buttons out of the findChildren() search in
            // retranslate().
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the item is deleted
        // separately. The stretch has no widget and goes here too.
        delete item;
    }
    for (int i = 0; i < attachments.size(); ++i) {
        const PreparedAttachment& item = attachments[i];
        const bool isFile = item.kind == ChatMediaKind::file;
        // The tile and room for its remove button at the top-right corner.
        auto* holder = new QWidget(m_row);
        holder->setObjectName(u"pick-"_s + QString::number(i));
        holder->setFixedSize((isFile ? kFileTileWidth : kTileHeight) + kStripSpacing, kTileHeight);
        QWidget* tile = isFile ? new StripFileTile(item, m_colors, holder) : localPictureTile(item, u"pick-"_s + QString::number(i), holder);
        tile->setGeometry(0, 0, isFile ? kFileTileWidth : kTileHeight, kTileHeight);
        // The callback is called without a check, so onRemove must not be empty.
        auto* remove = new RemoveButton([this, i] { m_onRemove(i); }, holder);
        remove->setObjectName(u"removeAttachment-"_s + QString::number(i));
        // Leaves 2 px to the tile's top and right edges: on a tile 100 px wide the 20 px button
        // starts at x = 78. Raising it keeps it above the tile, so it gets the taps first.
        remove->move(tile->width() - 2 * kRemoveRadius - 2, 2);
        remove->raise();
        m_layout->addWidget(holder);
    }
    if (preparing) {
        auto* box = new QWidget(m_row);
        box->setObjectName(u"preparing"_s);
        box->setFixedSize(kTileHeight, kTileHeight);
        auto* spinner = new ProgressSpinner(box, 28);
        spinner->move((kTileHeight - 28) / 2, (kTileHeight - 28) / 2);
        m_layout->addWidget(box);
    }
    m_layout->addStretch();
    // The buttons are new and have no names yet, and no event has to follow that would set them.
    retranslate();
}

bool ComposerAttachmentStrip::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

// Finds the buttons by the object name prefix given in setAttachments(); the two must be changed
// together.
void ComposerAttachmentStrip::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const QString label = localizedText(this, u"Remove"_s, u"Хасах"_s);
    for (QWidget* button : m_row->findChildren<QWidget*>()) {
        if (button->objectName().startsWith(u"removeAttachment-"_s)) {
            button->setAccessibleName(label);
        }
    }
}

// ChatMediaTile

ChatMediaTile::ChatMediaTile(const ChatMedia& media, std::shared_ptr<CachedImageLoader> images, std::function<void()> onOpen,
                             std::function<void()> onFailed, QWidget* parent)
    : QWidget(parent), m_video(media.kind == ChatMediaKind::video), m_onOpen(std::move(onOpen)) {
    setObjectName(u"media-"_s + media.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_picture = new MediaImageView(MediaImageView::Fit::cover, MediaImageView::Placeholder::greyBox, this);
    m_picture->setCornerRadius(kTileRadius);
    // Taps on the picture and its overlay go to this tile, which handles them for the whole area.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set before the source, so that a failure reported while the source is being set is not lost.
    m_picture->setOnFailed(std::move(onFailed));
    // The thumbnail keeps its own cache entry: the picture itself is the viewer's.
    const bool thumb = media.thumbUrl.has_value();
    // The cache key is made from the media id and not the address, so it stays the same when the
    // address changes.
    m_picture->setSource(std::make_shared<CachedNetworkImage>(std::move(images), QUrl(thumb ? *media.thumbUrl : media.url),
                                                              mediaCacheKey(thumb ? media.id + u":thumb"_s : media.id)));
    if (m_video) {
        new VideoThumbnail(media.id, media.durationMs, m_picture);
    }
    retranslate();
}

// The suffix is kept because retranslate() builds the whole name anew; with ", 5 more" it reads
// "Photo, 5 more".
void ChatMediaTile::setLabelSuffix(const QString& suffix) {
    m_suffix = suffix;
    retranslate();
}

bool ChatMediaTile::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void ChatMediaTile::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    setAccessibleName((m_video ? localizedText(this, u"Video"_s, u"Видео"_s) : localizedText(this, u"Photo"_s, u"Зураг"_s)) + m_suffix);
}

void ChatMediaTile::resizeEvent(QResizeEvent* event) {
    // Resizing the picture also resizes a video overlay, which watches the picture for this.
    m_picture->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void ChatMediaTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen) {
        m_onOpen();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChatMediaTile::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onOpen) {
        m_onOpen();
        return;
    }
    QWidget::keyPressEvent(event);
}

// AttachmentGrid

AttachmentGrid::AttachmentGrid(QList<Pair> pairs, std::shared_ptr<CachedImageLoader> images,
                               std::function<void(const ChatMessage&, const ChatMedia&)> onOpen,
                               std::function<void(const ChatMessage&)> onRefresh, QWidget* parent)
    : QWidget(parent), m_more(std::max<int>(0, int(pairs.size()) - kShown)) {
    setObjectName(u"attachmentGrid"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and the rows would not get the
    // height their width calls for.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < std::min<int>(kShown, int(pairs.size())); ++i) {
        const auto& [message, media] = pairs[i];
        // The callbacks hold copies of the message and media, because the list of pairs ends with
        // the constructor while the tiles live on.
        auto* tile = new ChatMediaTile(
            media, images, [onOpen, message, media] { onOpen(message, media); }, [onRefresh, message] { onRefresh(message); }, this);
        tile->setObjectName(u"shared-"_s + media.id);
        m_tiles << tile;
    }
    if (m_more > 0) {
        m_moreLayer = new QLabel(u"+"_s + QString::number(m_more), m_tiles.last());
        m_moreLayer->setObjectName(u"sharedMore"_s);
        m_moreLayer->setAlignment(Qt::AlignCenter);
        m_moreLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_moreLayer->setFont(fontOf(18, QFont::Bold));
        m_moreLayer->setStyleSheet(u"color: white; background: rgba(0, 0, 0, 128); border-radius: %1px;"_s.arg(int(kTileRadius)));
    }
    retranslate();
}

// Has to use the same tile size as resizeEvent(). Rounds up so that the last row is not cut off;
// were the spacing 8 and the aspect 1, three tiles at width 208 would need two rows of 100 and one
// gap, 208 in all. No tiles need no height.
int AttachmentGrid::heightForWidth(int width) const {
    const int rows = (int(m_tiles.size()) + 1) / 2;
    const qreal tileHeight = ((width - kSpacing) / 2.0) / kAspect;
    return rows == 0 ? 0 : int(std::ceil(rows * tileHeight + (rows - 1) * kSpacing));
}

QSize AttachmentGrid::sizeHint() const {
    return {2 * MediaTileLayout::kExtent, heightForWidth(2 * MediaTileLayout::kExtent)};
}

bool AttachmentGrid::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void AttachmentGrid::retranslate() {
    if (!m_moreLayer || !LocalizationsScope::find(this)) {
        return;
    }
    // The count is spoken as part of the last tile's name, since that tile is what a tap on the
    // layer opens.
    m_tiles.last()->setLabelSuffix(localizedText(this, u", "_s + QString::number(m_more) + u" more"_s,
                                                 u", бас "_s + QString::number(m_more)));
}

void AttachmentGrid::resizeEvent(QResizeEvent* event) {
    const qreal tileWidth = (width() - kSpacing) / 2.0;
    const qreal tileHeight = tileWidth / kAspect;
    for (int i = 0; i < m_tiles.size(); ++i) {
        // Positions stay fractional until toRect(), so rounding errors do not add up from row to
        // row.
        const QRectF box((i % 2) * (tileWidth + kSpacing), (i / 2) * (tileHeight + kSpacing), tileWidth, tileHeight);
        m_tiles[i]->setGeometry(box.toRect());
    }
    if (m_moreLayer) {
        // Comes after the loop because it copies the size the last tile has just been given.
        m_moreLayer->setGeometry(m_tiles.last()->rect());
    }
    QWidget::resizeEvent(event);
}

} // namespace ravolin
