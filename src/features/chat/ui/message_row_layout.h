#pragma once

#include "core/ui/shadow_painter.h"
#include "features/chat/ui/bubble_attachments.h"
#include "features/chat/ui/message_rows.h"

#include <QFont>
#include <QRectF>
#include <QTextLayout>
#include <memory>
#include <optional>

namespace ravolin {

class AppLocalizations;

// The fonts of the message list, in the app's families.
struct MessageFonts {
    // Message text: the body style at 13 px.
    QFont body;
    QFont bodyBold;
    QFont bodyItalic;
    // Sender name above a bubble: 11 px, weight 800.
    QFont senderName;
    // Time under a bubble: 11 px, weight 500.
    QFont meta;
    QFont quoteName;
    QFont quoteText;
    QFont quoteItalic;
    // Day separators and system lines: 11 px, weight 600.
    QFont pill;
    // A call card's title (15 px, weight 600) and its line below (13 px).
    QFont callTitle;
    QFont callSubtitle;

    static const MessageFonts& app();
};

// The message text's line height: 13 px at 1.55.
inline constexpr qreal kMessageLineHeight = 13 * 1.55;
// Padding of the list's content on the left and right.
inline constexpr int kMessageListSidePadding = 16;
// Padding of the list's content at the oldest and newest ends.
inline constexpr int kMessageListEndPadding = 12;

// The widest a bubble grows in a window of screenWidth: 78 % of the window less the
// list's padding and, beside an avatar column, that column.
qreal maxBubbleWidth(int screenWidth, bool avatarColumn);

// The corners of a bubble: 18 px, but 7 px at the top on the sender's side.
CornerRadii bubbleCorners(bool mine);

// A text in a pill: the pill's box and the text's lines.
struct PillGeometry {
    QRectF box;
    std::shared_ptr<QTextLayout> text;
};

// Where the parts of a call's card go: the card, the icon's circle, the two text lines
// (cut to fit) and, when the card offers a call, the strip of its button under a divider.
struct CallCardGeometry {
    QRectF card;
    QRectF iconCircle;
    QString title;
    QPointF titleAt;
    QString subtitle;
    QPointF subtitleAt;
    std::optional<QRectF> action;
};

// Where every part of one list row goes, relative to the row's top left corner (the
// left edge of the list's padded content). Made for one row and one width; painting
// needs nothing else, so a cached layout is painted as it is.
struct MessageRowLayout {
    int width = 0;
    qreal height = 0;
    std::optional<PillGeometry> separator;
    std::optional<PillGeometry> systemLine;
    std::optional<CallCardGeometry> callCard;

    // A bubble; empty for a system line and a call card.
    QRectF bubble;
    CornerRadii corners;
    std::optional<QRectF> avatar;
    std::optional<QPointF> senderName;
    std::optional<QRectF> quote;
    std::shared_ptr<QTextLayout> quoteText;
    QString quoteSender;
    QPointF quoteSenderAt;
    // The photo and video tiles, the file tile, the unsent previews and the upload bar.
    std::optional<BubbleAttachmentsLayout> attachments;
    // Where the voice message lies: the live view the list lays over it goes there.
    std::optional<QRectF> voice;
    // The line that tells how long the uploads wait, and its lines of text.
    std::optional<QRectF> uploadWait;
    std::shared_ptr<QTextLayout> uploadWaitText;
    // The message text or "Message deleted"; none when the row shows no text line.
    std::shared_ptr<QTextLayout> text;
    QPointF textAt;
    QRectF time;
    std::optional<QRectF> statusIcon;
};

// Lays out a row for a list width wide in a window screenWidth wide.
std::shared_ptr<const MessageRowLayout> layoutMessageRow(const AppLocalizations& texts, const MessageRow& row, int width,
                                                         int screenWidth, const MessageFonts& fonts = MessageFonts::app());

// The text a bubble shows and its bold mention ranges: "Message deleted" for a deleted
// message; none when the row shows no text line.
struct BubbleText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    bool deleted = false;
};
std::optional<BubbleText> bubbleTextOf(const AppLocalizations& texts, const MessageRow& row, const MessageFonts& fonts);

} // namespace ravolin
