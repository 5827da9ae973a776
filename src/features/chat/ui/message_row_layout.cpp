/*
 * Turns one message row into fixed geometry: an optional day separator, then a call card, a system
 * line or a bubble. A bubble is measured as a column from its own zero point, each part moving the
 * running height down and widening the content. Once the time line has fixed the final width, the
 * parts are moved to where the bubble lies. All x values count from inside the list's side
 * padding, and y from the top of the row. The finished layout is handed out as const, so its
 * holders can share it.
 */
#include "features/chat/ui/message_row_layout.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/text_style.h"
#include "features/chat/ui/mention_editing.h"
#include "features/chat/ui/voice_message_bubble.h"
#include "features/media/voice/voice_attachment.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// Bubble padding: left, top, right, bottom.
constexpr qreal kBubblePadLeft = 13;
constexpr qreal kBubblePadTop = 11;
constexpr qreal kBubblePadRight = 13;
constexpr qreal kBubblePadBottom = 8;
// Space above and below a bubble.
constexpr qreal kBubbleMargin = 4;
// The avatar column: the avatar and the gap after it.
constexpr qreal kAvatarSize = 30;
// Avatar of 30 plus a gap of 9, taken from the width of the bubble as well as added to its x.
constexpr qreal kAvatarColumn = 39;
// Share of the window a bubble may take.
constexpr qreal kBubbleWidthShare = 0.78;
// Corner radii of a bubble.
constexpr qreal kBubbleRadius = 18;
constexpr qreal kBubbleSenderCorner = 7;
// Gaps: under the sender name, under a quote, above the time line, between time and status.
constexpr qreal kNameGap = 3;
constexpr qreal kQuoteGap = 6;
// Space under the attachments when a text follows them.
constexpr qreal kAttachmentsGap = 6;
// Space above the line of a long upload wait.
constexpr qreal kUploadWaitGap = 4;
constexpr qreal kFooterGap = 3;
constexpr qreal kStatusGap = 3;
// Also the least height of the time line, even for others' messages, which show no status mark.
constexpr qreal kStatusIcon = 14;
// The quote box: its accent bar and inner padding.
constexpr qreal kQuoteBar = 3;
constexpr qreal kQuotePadLeft = 8;
constexpr qreal kQuotePadRight = 10;
constexpr qreal kQuotePadTop = 6;
constexpr qreal kQuotePadBottom = 6;
constexpr int kQuoteMaxLines = 4;
// Pills: inner padding, and the space around day separators and system lines.
constexpr qreal kPillPadX = 10;
constexpr qreal kPillPadY = 4;
constexpr qreal kSeparatorSpace = 10;
constexpr qreal kSystemLineSpace = 6;
// A call card: its narrowest and widest, inner padding, icon circle, gaps, and the least
// height of its button strip.
constexpr qreal kCallCardMinWidth = 220;
constexpr qreal kCallCardMaxWidth = 280;
constexpr qreal kCallCardPad = 12;
constexpr qreal kCallIconCircle = 40;
constexpr qreal kCallIconGap = 12;
constexpr qreal kCallSubtitleGap = 2;
constexpr qreal kCallActionHeight = 44;

QFont appFont(int size, QFont::Weight weight, qreal letterSpacing = 0) {
    return TextStyle(size, weight, letterSpacing).font();
}

// Lines are positioned from the text's own top left corner, so the owner of the layout adds the
// place of the text. The width is that of the widest line, rounded up, and the height is the sum
// of the line boxes.
struct LaidOutText {
    std::shared_ptr<QTextLayout> layout;
    qreal width = 0;
    qreal height = 0;
};

// Lays text out in lines of width (lineHeight apart, each centred in its line box when
// given), alignment inside the widest line; with maxLines, the last line shown takes
// the rest of the text and is cut with an ellipsis.
LaidOutText layOutText(const QString& text, const QFont& font, qreal width, std::optional<qreal> lineHeight = std::nullopt,
                       int maxLines = 0, const QList<QTextLayout::FormatRange>& formats = {},
                       Qt::Alignment alignment = Qt::AlignLeft) {
    const auto build = [&](const QString& shown) {
        auto layout = std::make_shared<QTextLayout>(shown, font);
        QTextOption option(alignment);
        // A word longer than the line, such as a link, breaks inside itself instead of running out
        // of the bubble.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        layout->setTextOption(option);
        layout->setFormats(formats);
        // Keeps the shaped glyphs with the layout, so that painting it again need not shape the
        // text anew.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
        }
        layout->endLayout();
        return layout;
    };
    std::shared_ptr<QTextLayout> layout = build(text);
    if (maxLines > 0 && layout->lineCount() > maxLines) {
        // The rest of the text, from the start of the last permitted line, becomes one elided
        // line. Folding its white space first turns line breaks into spaces, which lets it be
        // measured as a single line. Format ranges count characters of the original text and this
        // folding can shift them; the one caller that limits lines passes no formats.
        const QTextLine last = layout->lineAt(maxLines - 1);
        const QString rest = text.mid(last.textStart()).simplified();
        const QString kept = text.left(last.textStart()) + QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
        layout = build(kept);
        // Each pass cuts the text at the start of the first line too many, so it gets shorter
        // until the limit holds.
        while (layout->lineCount() > maxLines) {
            // An elided tail that still wrapped: keep the lines that fit.
            layout = build(kept.left(layout->lineAt(maxLines).textStart()));
        }
    }
    LaidOutText result{layout, 0, 0};
    qreal y = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        const qreal box = lineHeight.value_or(line.height());
        line.setPosition(QPointF(0, y + (box - line.height()) / 2));
        y += box;
        result.width = std::max(result.width, line.naturalTextWidth());
    }
    result.height = y;
    // Qt centres each line within the full width, so all lines move left by half of what the
    // widest one leaves free. With a width of 300 and a widest line of 100, the shift is 100: a
    // line of 60 that Qt draws at 120 ends up at 20.
    if (alignment & Qt::AlignHCenter) {
        // Centred lines sit in the widest one's box.
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            line.setPosition(QPointF(-(width - result.width) / 2, line.position().y()));
        }
    }
    // Rounded only after the centring, which needs the exact width. Rounding up keeps a box made
    // from this width from being a fraction too narrow for its text.
    result.width = std::ceil(result.width);
    return result;
}

// Wraps the text within the inner width less the padding and centres the box around it. Text 80
// wide in a list of 300 gives a box of 100 at x 100. The text begins kPillPadX and kPillPadY
// inside the box; its lines don't include that offset.
PillGeometry layOutPill(const QString& text, const MessageFonts& fonts, qreal innerWidth, qreal top) {
    const LaidOutText laid = layOutText(text, fonts.pill, std::max<qreal>(1, innerWidth - 2 * kPillPadX), std::nullopt, 0,
                                        {}, Qt::AlignHCenter);
    const qreal boxWidth = laid.width + 2 * kPillPadX;
    const qreal boxHeight = std::ceil(laid.height) + 2 * kPillPadY;
    return PillGeometry{QRectF(std::round((innerWidth - boxWidth) / 2), top, boxWidth, boxHeight), laid.layout};
}

// A call card at top of a list innerWidth wide: as wide as its texts need within its
// bounds (and the list), at the end for my calls.
CallCardGeometry layOutCallCard(const CallCardRow& card, bool mine, const MessageFonts& fonts, qreal innerWidth, qreal top) {
    const QFontMetricsF titleMetrics(fonts.callTitle);
    const QFontMetricsF subtitleMetrics(fonts.callSubtitle);
    const qreal textsWidth = std::max(titleMetrics.horizontalAdvance(card.title), subtitleMetrics.horizontalAdvance(card.subtitle));
    // The width that isn't text: 24 of padding, the circle of 40 and the gap of 12, 76 in all.
    const qreal chrome = 2 * kCallCardPad + kCallIconCircle + kCallIconGap;
    // The list's width wins over the card's minimum. Texts of 100 need 176 and get 220, texts of
    // 150 get 226, and texts of 250 stop at 280, which leaves them 204 before they are elided.
    // Rounding up keeps a text that fits from being cut for a fraction of a pixel.
    const qreal width = std::min(innerWidth, std::clamp(std::ceil(textsWidth + chrome), kCallCardMinWidth, kCallCardMaxWidth));
    const qreal textWidth = std::max<qreal>(1, width - chrome);
    const qreal textsHeight = titleMetrics.height() + kCallSubtitleGap + subtitleMetrics.height();
    // The circle and the two texts are each centred in the taller of them, so larger fonts make
    // the card grow without putting them out of line.
    const qreal rowHeight = std::max(kCallIconCircle, textsHeight);
    const qreal x = mine ? innerWidth - width : 0;

    CallCardGeometry geometry;
    geometry.iconCircle = QRectF(x + kCallCardPad, top + kCallCardPad + (rowHeight - kCallIconCircle) / 2, kCallIconCircle,
                                 kCallIconCircle);
    const qreal textX = geometry.iconCircle.right() + kCallIconGap;
    const qreal textY = top + kCallCardPad + (rowHeight - textsHeight) / 2;
    geometry.title = titleMetrics.elidedText(card.title, Qt::ElideRight, textWidth);
    geometry.titleAt = QPointF(textX, textY);
    geometry.subtitle = subtitleMetrics.elidedText(card.subtitle, Qt::ElideRight, textWidth);
    geometry.subtitleAt = QPointF(textX, textY + titleMetrics.height() + kCallSubtitleGap);
    qreal height = 2 * kCallCardPad + rowHeight;
    // The strip starts 1 px below the body and that pixel counts towards the height: a body of 64
    // becomes a card of 109. Without an offered call the action rect stays unset.
    if (card.offersCall) {
        geometry.action = QRectF(x, top + height + 1, width, kCallActionHeight);
        height += 1 + kCallActionHeight;
    }
    geometry.card = QRectF(x, top, width, height);
    return geometry;
}

QString quoteTextOf(const AppLocalizations& texts, const QuotedReply& quote) {
    // A deleted quote shows the notice even if it still carries its old text.
    if (quote.deleted) {
        return isMongolian(texts) ? QStringLiteral("Мессеж байхгүй") : QStringLiteral("Message not available");
    }
    return quote.text;
}

} // namespace

// Built once, on the first call, and shared from then on, so later changes to the text theme don't
// reach these fonts. The first call needs a running GUI application, as fonts do.
const MessageFonts& MessageFonts::app() {
    static const MessageFonts fonts = [] {
        const TextStyle body = TextTheme::app().bodyMedium.withSize(13);
        MessageFonts made;
        made.body = body.font();
        made.bodyBold = body.withWeight(QFont::Bold).font();
        made.bodyItalic = body.font();
        made.bodyItalic.setItalic(true);
        made.senderName = appFont(11, QFont::ExtraBold);
        made.meta = appFont(11, QFont::Medium);
        made.quoteName = appFont(12, QFont::ExtraBold);
        made.quoteText = appFont(12, QFont::Normal);
        made.quoteItalic = made.quoteText;
        made.quoteItalic.setItalic(true);
        made.pill = appFont(11, QFont::DemiBold);
        made.callTitle = appFont(15, QFont::DemiBold);
        made.callSubtitle = appFont(13, QFont::Normal);
        return made;
    }();
    return fonts;
}

// Follows the window rather than the list, so the caller still has to limit the result to the
// list. When 439 px remain after the side padding, a bubble may take 342.42, or 312 beside an
// avatar column.
qreal maxBubbleWidth(int screenWidth, bool avatarColumn) {
    return (screenWidth - 2 * kMessageListSidePadding - (avatarColumn ? kAvatarColumn : 0)) * kBubbleWidthShare;
}

CornerRadii bubbleCorners(bool mine) {
    return mine ? CornerRadii{kBubbleRadius, kBubbleSenderCorner, kBubbleRadius, kBubbleRadius}
                : CornerRadii{kBubbleSenderCorner, kBubbleRadius, kBubbleRadius, kBubbleRadius};
}

// Returns none only for an empty text with sent or pending media, where the bubble then has no
// text part. Deletion is checked first, so a deleted message shows its notice whatever media it
// holds. An empty message without media gives an empty text, not none.
std::optional<BubbleText> bubbleTextOf(const AppLocalizations& texts, const MessageRow& row, const MessageFonts& fonts) {
    const ChatMessage& message = row.message;
    const QString text = message.text.value_or(QString());
    if (message.deleted) {
        return BubbleText{isMongolian(texts) ? QStringLiteral("Мессеж устгагдсан") : QStringLiteral("Message deleted"), {}, true};
    }
    if (text.isEmpty() && (!message.media.isEmpty() || !message.outboxMedia.isEmpty())) {
        return std::nullopt;
    }
    BubbleText shown{text, {}, false};
    if (!row.mentionNames.isEmpty()) {
        // The spans count characters of this same text, so it must be laid out unchanged for the
        // bold parts to fall on the names.
        for (const TextSpan& span : mentionSpans(text, row.mentionNames)) {
            if (span.bold) {
                QTextCharFormat bold;
                bold.setFont(fonts.bodyBold);
                shown.formats.append(QTextLayout::FormatRange{span.start, span.length, bold});
            }
        }
    }
    return shown;
}

// Lays the row out for a list of the given width, while the window's width sets how wide bubbles
// may get. In here y runs down the row and cy down the content of the bubble.
std::shared_ptr<const MessageRowLayout> layoutMessageRow(const AppLocalizations& texts, const MessageRow& row, int width,
                                                         int screenWidth, const MessageFonts& fonts) {
    auto layout = std::make_shared<MessageRowLayout>();
    layout->width = width;
    const qreal inner = std::max(1, width - 2 * kMessageListSidePadding);
    qreal y = 0;
    if (row.daySeparator) {
        layout->separator = layOutPill(*row.daySeparator, fonts, inner, y + kSeparatorSpace);
        y = layout->separator->box.bottom() + kSeparatorSpace;
    }
    // A row of this kind without card data goes on to be laid out as a bubble. The early returns
    // leave the bubble's parts unset, and the height is rounded up to whole pixels.
    if (row.kind == MessageRow::Kind::callCard && row.callCard) {
        layout->callCard = layOutCallCard(*row.callCard, row.mine, fonts, inner, y + kSystemLineSpace);
        layout->height = std::ceil(layout->callCard->card.bottom() + kSystemLineSpace);
        return layout;
    }
    if (row.kind == MessageRow::Kind::systemLine) {
        layout->systemLine = layOutPill(row.systemText, fonts, inner, y + kSystemLineSpace);
        layout->height = std::ceil(layout->systemLine->box.bottom() + kSystemLineSpace);
        return layout;
    }

    // The column is kept free whenever the row asks for it, even if no avatar is drawn, so bubbles
    // with and without one line up.
    const qreal avatarColumn = row.showAvatarColumn ? kAvatarColumn : 0;
    // The smaller of the window's share and the room in the list applies, but never less than the
    // padding and 1 px, which keeps the width for content positive.
    const qreal maxWidth = std::max<qreal>(kBubblePadLeft + kBubblePadRight + 1,
                                           std::min(maxBubbleWidth(screenWidth, row.showAvatarColumn), inner - avatarColumn));
    const qreal contentMax = maxWidth - kBubblePadLeft - kBubblePadRight;
    qreal contentWidth = 0;
    qreal cy = 0;

    // The parts at the start of the column, then the time line at its end.
    QFontMetricsF nameMetrics(fonts.senderName);
    if (row.senderName) {
        layout->senderName = QPointF(0, cy);
        contentWidth = std::max(contentWidth, std::min(contentMax, std::ceil(nameMetrics.horizontalAdvance(*row.senderName))));
        cy += nameMetrics.height() + kNameGap;
    }
    if (row.quote) {
        // The bar and the padding take 21 px. With 281 for content the texts get 260; a name of 90
        // over a text of 150 then makes a box of 171.
        const qreal textMax = std::max<qreal>(1, contentMax - kQuoteBar - kQuotePadLeft - kQuotePadRight);
        qreal quoteWidth = 0;
        qreal quoteHeight = kQuotePadTop;
        QFontMetricsF quoteNameMetrics(fonts.quoteName);
        // A deleted quote names no sender, so its notice starts right under the top padding.
        if (!row.quote->deleted && !row.quote->senderName.isEmpty()) {
            layout->quoteSender = quoteNameMetrics.elidedText(row.quote->senderName, Qt::ElideRight, textMax);
            layout->quoteSenderAt = QPointF(kQuoteBar + kQuotePadLeft, quoteHeight);
            quoteWidth = std::ceil(quoteNameMetrics.horizontalAdvance(layout->quoteSender));
            quoteHeight += quoteNameMetrics.height();
        }
        const LaidOutText quoteText =
            layOutText(quoteTextOf(texts, *row.quote), row.quote->deleted ? fonts.quoteItalic : fonts.quoteText, textMax,
                       std::nullopt, kQuoteMaxLines);
        layout->quoteText = quoteText.layout;
        for (int i = 0; i < quoteText.layout->lineCount(); ++i) {
            QTextLine line = quoteText.layout->lineAt(i);
            // These positions stay relative to the corner of the quote box, even after the box
            // moves to its final place.
            line.setPosition(line.position() + QPointF(kQuoteBar + kQuotePadLeft, quoteHeight));
        }
        quoteWidth = std::max(quoteWidth, quoteText.width);
        quoteHeight += quoteText.height + kQuotePadBottom;
        const qreal boxWidth = std::min(contentMax, quoteWidth + kQuoteBar + kQuotePadLeft + kQuotePadRight);
        layout->quote = QRectF(0, cy, boxWidth, std::ceil(quoteHeight));
        contentWidth = std::max(contentWidth, boxWidth);
        cy += layout->quote->height() + kQuoteGap;
    }
    // Attachments and the voice player bring their own width, and the bubble widens to hold them.
    if (std::optional<BubbleAttachmentsLayout> attachments = layOutBubbleAttachments(row.message, row.uploading)) {
        attachments->translate(QPointF(0, cy));
        contentWidth = std::max(contentWidth, attachments->size.width());
        cy += attachments->size.height();
        layout->attachments = std::move(attachments);
    }
    if (showsVoiceBubble(row.message)) {
        layout->voice = QRectF(0, cy, VoiceMessageBubble::kWidth, VoiceMessageBubble::kHeight);
        contentWidth = std::max<qreal>(contentWidth, VoiceMessageBubble::kWidth);
        cy += VoiceMessageBubble::kHeight;
    }
    if (row.uploadWait) {
        cy += kUploadWaitGap;
        const LaidOutText laid = layOutText(*row.uploadWait, fonts.meta, contentMax, std::nullopt, 0);
        layout->uploadWaitText = laid.layout;
        layout->uploadWait = QRectF(0, cy, std::min(contentMax, laid.width), laid.height);
        contentWidth = std::max(contentWidth, layout->uploadWait->width());
        cy += laid.height;
    }
    if (const std::optional<BubbleText> text = bubbleTextOf(texts, row, fonts)) {
        // The gap belongs to the text, so a bubble that ends in pictures has no spare space under
        // them.
        if (layout->attachments) {
            cy += kAttachmentsGap;
        }
        const LaidOutText laid =
            layOutText(text->text, text->deleted ? fonts.bodyItalic : fonts.body, contentMax, kMessageLineHeight, 0, text->formats);
        layout->text = laid.layout;
        layout->textAt = QPointF(0, cy);
        contentWidth = std::max(contentWidth, std::min(contentMax, laid.width));
        // An empty text still takes its line.
        cy += std::max(laid.height, kMessageLineHeight);
    }
    cy += kFooterGap;
    QFontMetricsF metaMetrics(fonts.meta);
    const qreal timeWidth = std::ceil(metaMetrics.horizontalAdvance(row.timeText));
    const qreal footerWidth = timeWidth + (row.mine ? kStatusGap + kStatusIcon : 0);
    const qreal footerHeight = std::max(metaMetrics.height(), kStatusIcon);
    // Every other part has been measured by now, so the width is final and the time line can be
    // set against its right edge. In content 200 wide, a time of 30 starts at 170 in others'
    // bubbles; in mine it starts at 153 and the mark at 186.
    contentWidth = std::max(contentWidth, footerWidth);
    const qreal footerX = contentWidth - footerWidth;
    layout->time = QRectF(footerX, cy, timeWidth, footerHeight);
    if (row.mine) {
        layout->statusIcon = QRectF(footerX + timeWidth + kStatusGap, cy + (footerHeight - kStatusIcon) / 2, kStatusIcon, kStatusIcon);
    }
    cy += footerHeight;

    const qreal bubbleWidth = std::ceil(contentWidth + kBubblePadLeft + kBubblePadRight);
    const qreal bubbleHeight = std::ceil(kBubblePadTop + cy + kBubblePadBottom);
    y += kBubbleMargin;
    const qreal bubbleX = row.mine ? inner - bubbleWidth : avatarColumn;
    layout->bubble = QRectF(bubbleX, y, bubbleWidth, bubbleHeight);
    layout->corners = bubbleCorners(row.mine);
    // From here the parts move from the column's own coordinates to those of the row. A part added
    // above needs its move here too, or it shows at the top left of the row.
    const QPointF content(bubbleX + kBubblePadLeft, y + kBubblePadTop);
    if (layout->senderName) {
        *layout->senderName += content;
    }
    if (layout->quote) {
        layout->quote->translate(content);
        // The box has to move first: the name was placed relative to it and takes over its final
        // corner here. Unlike the quote's text lines, the name ends up in row coordinates.
        layout->quoteSenderAt += layout->quote->topLeft();
    }
    if (layout->attachments) {
        layout->attachments->translate(content);
    }
    // Only the origin of the text moves; its lines stay relative to it.
    layout->textAt += content;
    if (layout->voice) {
        layout->voice->translate(content);
    }
    if (layout->uploadWait) {
        layout->uploadWait->translate(content);
    }
    layout->time.translate(content);
    if (layout->statusIcon) {
        layout->statusIcon->translate(content);
    }
    // Drawn only on rows that also show the sender's name, with its foot level with the bottom of
    // the bubble.
    if (row.senderName && row.showAvatarColumn) {
        layout->avatar = QRectF(0, layout->bubble.bottom() - kAvatarSize, kAvatarSize, kAvatarSize);
    }
    // The margin counts once above and once below, so two bubbles in a row lie at least 8 px
    // apart.
    layout->height = std::ceil(layout->bubble.bottom() + kBubbleMargin);
    return layout;
}

} // namespace ravolin
