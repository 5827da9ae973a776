/*
 * Draws one row of the message list from a finished layout, measuring little beyond font ascents.
 * The layout holds positions relative to the row, so each part is shifted by the row's origin
 * before it is drawn. A day separator comes first, then the row ends as a system line, a call card
 * or a bubble with its contents. Bubble parts are painted back to front, and each sets the pen it
 * needs because earlier parts leave theirs behind. Helpers change the clip or the transform only
 * between a save and a restore.
 */
#include "features/chat/ui/message_row_painter.h"

#include "core/ui/app_icon.h"
#include "core/ui/user_avatar.h"
#include "features/chat/ui/bubble_palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// Corner radius of day separators and system lines.
constexpr qreal kPillRadius = 9;
// Corner radius of a quote box.
constexpr qreal kQuoteRadius = 8;
// Width of a quote's accent bar.
constexpr qreal kQuoteBarWidth = 3;
// Inner padding of a pill's text.
const QPointF kPillTextInset(10, 4);
// A call card's corners, its icon, and how strongly its circle takes the accent.
constexpr qreal kCallCardRadius = 18;
constexpr qreal kCallIconSize = 22;
constexpr qreal kCallCircleOpacity = 0.14;

// A 1 px pen straddles its path, so the outline is drawn half a pixel inside the box: a box from 0
// to 20 is traced from 0.5 to 19.5 and the border stays within it.
void paintPill(QPainter& painter, const PillGeometry& pill, const QPointF& origin, const MessagePaintContext& context) {
    const QRectF box = pill.box.translated(origin);
    painter.setPen(QPen(context.palette->border, 1));
    painter.setBrush(context.palette->surface);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kPillRadius, kPillRadius);
    painter.setPen(context.palette->textSecondary);
    // A text layout takes its colour from the painter's current pen, so the pen is switched from
    // border to text colour first.
    pill.text->draw(&painter, box.topLeft() + kPillTextInset);
}

// Missed is tested before video, so a missed video call keeps its own icon instead of the plain
// video one.
AppIcon callIconOf(const CallCardRow& card) {
    if (card.missed) {
        return card.video ? AppIcon::missedVideoCall : AppIcon::missedCall;
    }
    return card.video ? AppIcon::videoCall : AppIcon::call;
}

// The geometry gives the top of each text line, while drawing text at a point expects the
// baseline. The font's ascent is therefore added: a top of 10 with an ascent of 14 puts the
// baseline at 24.
void paintCallCard(QPainter& painter, const CallCardGeometry& geometry, const CallCardRow& card, const QPointF& origin,
                   const MessagePaintContext& context) {
    const AppPalette& palette = *context.palette;
    const QColor accent = card.missed ? palette.danger : palette.accent;
    const QRectF box = geometry.card.translated(origin);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(context.chat->background);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCallCardRadius, kCallCardRadius);
    // The alpha goes on a copy, since the icon is drawn later in the same accent at full strength.
    QColor circle = accent;
    circle.setAlphaF(kCallCircleOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    const QRectF iconCircle = geometry.iconCircle.translated(origin);
    painter.drawEllipse(iconCircle);
    paintAppIcon(painter, callIconOf(card),
                 QRectF(iconCircle.center() - QPointF(kCallIconSize / 2, kCallIconSize / 2), QSizeF(kCallIconSize, kCallIconSize)),
                 accent);
    const QFontMetricsF titleMetrics(context.fonts->callTitle);
    painter.setFont(context.fonts->callTitle);
    painter.setPen(card.missed ? palette.danger : palette.textPrimary);
    painter.drawText(geometry.titleAt + origin + QPointF(0, titleMetrics.ascent()), geometry.title);
    const QFontMetricsF subtitleMetrics(context.fonts->callSubtitle);
    painter.setFont(context.fonts->callSubtitle);
    painter.setPen(palette.textSecondary);
    painter.drawText(geometry.subtitleAt + origin + QPointF(0, subtitleMetrics.ascent()), geometry.subtitle);
    if (geometry.action) {
        const QRectF action = geometry.action->translated(origin);
        // The divider takes the 1 px just above the action strip, so with a strip top of 60 it
        // covers 59 to 60.
        painter.fillRect(QRectF(action.left(), action.top() - 1, action.width(), 1), palette.border);
    }
}

// Pending and failed settle the icon at once. Only a sent message goes on to the read flag, which
// picks between one check and two.
AppIcon statusIconOf(const MessageRow& row) {
    switch (row.message.status) {
    case MessageStatus::pending: return AppIcon::schedule;
    case MessageStatus::failed: return AppIcon::errorOutline;
    case MessageStatus::sent: break;
    }
    return row.read ? AppIcon::doneAll : AppIcon::check;
}

// Needs a layout with both its quote box and quote text set, as neither is checked here.
void paintQuote(QPainter& painter, const MessageRowLayout& layout, const QPointF& at, const BubblePalette& colors,
                const MessageFonts& fonts) {
    const QRectF box = layout.quote->translated(at);
    QPainterPath shape;
    shape.addRoundedRect(box, kQuoteRadius, kQuoteRadius);
    painter.save();
    // The clip rounds the corners of the square fill and the accent bar together. Intersecting
    // keeps a clip the caller already set, and the restore below lifts this one before the text is
    // drawn.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(box, colors.inset);
    painter.fillRect(QRectF(box.topLeft(), QSizeF(kQuoteBarWidth, box.height())), colors.accent);
    painter.restore();
    painter.setPen(colors.text);
    if (!layout.quoteSender.isEmpty()) {
        painter.setFont(fonts.quoteName);
        const QPointF senderAt = layout.quoteSenderAt + at;
        painter.drawText(QRectF(senderAt, QSizeF(box.right() - senderAt.x(), box.height())),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, layout.quoteSender);
    }
    // Drawn from the box's corner, so any padding must already be in the positions of the text's
    // lines.
    layout.quoteText->draw(&painter, box.topLeft());
}

void paintAttachments(QPainter& painter, const BubbleAttachmentsLayout& attachments, const MessageRow& row, const QPointF& at,
                      const BubblePalette& colors, const MessagePaintContext& context) {
    BubbleAttachmentsPaint paint;
    paint.colors = AttachmentColors{colors.accent, colors.inset, colors.text, colors.meta};
    paint.placeholder = context.scheme->surfaceContainer;
    if (context.attachmentPicture) {
        // The callback holds references to the row and the context, so it must not outlive this
        // call.
        paint.picture = [&](const BubbleMediaTile& tile) { return context.attachmentPicture(row, tile); };
    }
    if (context.uploadProgress) {
        paint.progress = context.uploadProgress(row.message.clientId);
    }
    for (const BubbleFileTile& file : attachments.files) {
        // One flag serves all files: it turns true once a single file is downloading. The callback
        // is tested first, because calling an empty std::function throws.
        paint.downloading = paint.downloading || (context.downloading && !file.mediaId.isEmpty() && context.downloading(file.mediaId));
    }
    paint.spinnerAngle = context.spinnerAngle;
    painter.save();
    painter.translate(at);
    paintBubbleAttachments(painter, attachments, paint);
    painter.restore();
}

} // namespace

// Palette, chat colours, scheme and fonts must be set in the context for a bubble; the photo
// callback may be empty.
void paintMessageRow(QPainter& painter, const MessageRowLayout& layout, const MessageRow& row, const QPointF& origin,
                     const MessagePaintContext& context, const MessageRowMotion& motion) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Placed at the origin without the swipe, so a separator stays still while its bubble moves:
    // with an origin of 16 and a swipe of 24, the bubble's parts start from 40.
    if (layout.separator) {
        paintPill(painter, *layout.separator, origin, context);
    }
    if (layout.systemLine) {
        paintPill(painter, *layout.systemLine, origin, context);
        // Each early return needs its own restore to balance the save at the top.
        painter.restore();
        return;
    }
    if (layout.callCard && row.callCard) {
        paintCallCard(painter, *layout.callCard, *row.callCard, origin, context);
        painter.restore();
        return;
    }

    // The bubble and everything beside it follow a swipe.
    const QPointF at = origin + QPointF(motion.swipe, 0);
    BubbleLook look = BubbleLook::of(row.mine, false, *context.chat, *context.palette, *context.scheme);
    if (motion.highlight > 0) {
        look = BubbleLook::lerp(look, BubbleLook::of(row.mine, true, *context.chat, *context.palette, *context.scheme),
                                motion.highlight);
    }
    const QRectF bubble = layout.bubble.translated(at);
    // Shadows go under the fill, which covers whatever part of them falls inside the bubble.
    for (const BoxShadow& shadow : look.shadows) {
        paintStretchedBoxShadow(painter, bubble, layout.corners, shadow);
    }
    painter.fillPath(roundedBoxPath(bubble, layout.corners), look.fill);

    if (layout.avatar) {
        const MediaLink* link = row.senderAvatar ? &*row.senderAvatar : nullptr;
        const QImage* photo = link && context.photo ? context.photo(*link) : nullptr;
        paintAvatarCircle(painter, layout.avatar->translated(at), avatarColorsFor(*context.palette, row.message.senderId),
                          row.senderName.value_or(QString()), photo);
    }
    const BubblePalette& colors = look.palette;
    if (layout.senderName) {
        painter.setPen(colors.accent);
        painter.setFont(context.fonts->senderName);
        const QPointF nameAt = *layout.senderName + at;
        // The row's sender name is read unchecked, so a layout with a name position must come from
        // a row that has a name.
        painter.drawText(QRectF(nameAt, QSizeF(bubble.right() - nameAt.x(), bubble.height())),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, *row.senderName);
    }
    if (layout.quote) {
        paintQuote(painter, layout, at, colors, *context.fonts);
    }
    if (layout.attachments) {
        paintAttachments(painter, *layout.attachments, row, at, colors, context);
    }
    if (layout.uploadWait && layout.uploadWaitText) {
        painter.setPen(colors.meta);
        layout.uploadWaitText->draw(&painter, layout.uploadWait->topLeft() + at);
    }
    if (layout.text) {
        painter.setPen(row.message.deleted ? colors.meta : colors.text);
        layout.text->draw(&painter, layout.textAt + at);
    }
    // The message text may have left a different pen, so the meta colour is set again for the
    // time.
    painter.setPen(colors.meta);
    painter.setFont(context.fonts->meta);
    painter.drawText(layout.time.translated(at), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.timeText);
    if (layout.statusIcon) {
        paintAppIcon(painter, statusIconOf(row), layout.statusIcon->translated(at), colors.meta);
    }
    painter.restore();
}

} // namespace ravolin
