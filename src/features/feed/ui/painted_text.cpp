/*
 * Paints joined text runs with QTextLayout and tells layouts how high the text is at a given
 * width. The runs become one string plus a format for each run whose weight differs from the
 * style's, and the counting, hinting and painting code wrap that same string with the same options
 * and font, so the reserved height fits what is painted. Lines stand at a fixed spacing worked out
 * from the style. When a line limit cuts the text, the last line shown is laid out afresh to leave
 * room for an ellipsis.
 */
#include "features/feed/ui/painted_text.h"

#include <QFontMetrics>
#include <QWidget>
#include <cmath>
#include <QPainter>
#include <QTextLayout>

namespace ravolin {

namespace {

// The runs' text with line breaks the layout honours, and a format per bolder run.
struct LaidText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

LaidText laidText(const QList<TextRun>& runs, QFont::Weight base) {
    LaidText laid;
    for (const TextRun& run : runs) {
        QString piece = run.text;
        // One character replaces one, so offsets into the run still hold in the joined text.
        piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
        if (run.weight != base) {
            QTextLayout::FormatRange range;
            // The start is the length joined so far, so the range must be made before the piece is
            // appended. A bold run of 3 characters followed by a base-weight run of 4 gives one
            // range, start 0 and length 3.
            range.start = int(laid.text.size());
            range.length = int(piece.size());
            range.format.setFontWeight(run.weight);
            laid.formats << range;
        }
        laid.text += piece;
    }
    return laid;
}

// Formats of laid moved to start at from, cut to what lies after it.
QList<QTextLayout::FormatRange> formatsFrom(const QList<QTextLayout::FormatRange>& formats, int from) {
    QList<QTextLayout::FormatRange> moved;
    for (QTextLayout::FormatRange range : formats) {
        const int end = range.start + range.length;
        // A range ending at or before from would be left with a length of zero or less.
        if (end <= from) {
            continue;
        }
        // With from 5, a range at 2 of length 10 ends at 12 and becomes start 0, length 7; one at
        // 8 of length 4 becomes start 3, length 4.
        range.start = std::max(0, range.start - from);
        range.length = end - from - range.start;
        moved << range;
    }
    return moved;
}

// Lays out layout in lines of width; the lines made.
int layOut(QTextLayout& layout, int width, int maxLines) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        ++lines;
        // Stops one line past the limit: a result of maxLines + 1 tells the caller that text was
        // cut, without wrapping the rest.
        if (maxLines > 0 && lines > maxLines) {
            break;
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

PaintedText::PaintedText(const TextStyle& style, PaletteRole role, QWidget* parent)
    : QWidget(parent), m_style(style), m_role(role) {
    // The measuring and painting code read font(), so it has to follow the style here and in
    // setTextStyle.
    setFont(style.font());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PaintedText::setTextStyle(const TextStyle& style) {
    if (style == m_style) {
        return;
    }
    m_style = style;
    setFont(style.font());
    updateGeometry();
    update();
}

void PaintedText::setRuns(QList<TextRun> runs) {
    if (runs == m_runs) {
        return;
    }
    m_runs = std::move(runs);
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString PaintedText::text() const {
    QString joined;
    for (const TextRun& run : m_runs) {
        joined += run.text;
    }
    return joined;
}

void PaintedText::setMaxLines(int lines) {
    if (lines == m_maxLines) {
        return;
    }
    m_maxLines = lines;
    updateGeometry();
    update();
}

int PaintedText::lineHeight() const {
    const int natural = QFontMetrics(font()).lineSpacing();
    // The style's height is a factor of the pixel size, rounded up: 13 px at 1.65 is 21.45, so 22.
    // The font's own spacing is the least, which keeps lines from running into each other.
    return m_style.height ? std::max(natural, int(std::ceil(m_style.pixelSize * *m_style.height))) : natural;
}

int PaintedText::lineCount(int width) const {
    const LaidText laid = laidText(m_runs, m_style.weight);
    if (laid.text.isEmpty()) {
        return 0;
    }
    QTextLayout layout(laid.text, font());
    layout.setFormats(laid.formats);
    return layOut(layout, width, 0);
}

QSize PaintedText::sizeHint() const {
    // Measured with the bolder runs' own widths: a hint short by a bold digit wraps the
    // last word away.
    const LaidText laid = laidText(m_runs, m_style.weight);
    QTextLayout layout(laid.text, font());
    layout.setFormats(laid.formats);
    // At this width lines end in practice just at the text's own breaks, so the widest one is the
    // width that needs no wrapping.
    layOut(layout, QWIDGETSIZE_MAX, 0);
    qreal widest = 0;
    for (int line = 0; line < layout.lineCount(); ++line) {
        widest = std::max(widest, layout.lineAt(line).naturalTextWidth());
    }
    return {int(std::ceil(widest)) + 1, lineHeight()};
}

QSize PaintedText::minimumSizeHint() const {
    // No least width: a layout may narrow the text, which then wraps and grows through
    // heightForWidth.
    return {0, lineHeight()};
}

int PaintedText::heightForWidth(int width) const {
    const int lines = lineCount(width);
    const int shown = m_maxLines > 0 ? std::min(lines, m_maxLines) : lines;
    // Empty text counts 0 lines but still takes the height of one.
    return std::max(1, shown) * lineHeight();
}

void PaintedText::paintEvent(QPaintEvent*) {
    const LaidText laid = laidText(m_runs, m_style.weight);
    if (laid.text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(AppPalette::of(this).color(m_role));
    QTextLayout layout(laid.text, font());
    layout.setFormats(laid.formats);
    const int lines = layOut(layout, width(), m_maxLines);
    const int spacing = lineHeight();
    const int shown = m_maxLines > 0 ? std::min(lines, m_maxLines) : lines;
    const auto baselineShift = [&](const QTextLine& line) { return (spacing - line.height()) / 2; };
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        // With a limit of 3 and text for 10 lines, layOut returns 4, shown is 3, and the line at
        // index 2 is the cut one.
        const bool cut = m_maxLines > 0 && lines > m_maxLines && i == shown - 1;
        if (!cut) {
            line.draw(&painter, QPointF(-line.x(), i * spacing + baselineShift(line) - line.y()));
            continue;
        }
        // The last line shown takes the rest of the text on one line, ended by an ellipsis.
        const QString ellipsis(QChar(0x2026));
        const int ellipsisWidth = QFontMetrics(font()).horizontalAdvance(ellipsis);
        // Takes everything from this line's start, not just its wrapped part, so words that had
        // moved to the next line can fill the space before the ellipsis.
        QString rest = laid.text.mid(line.textStart());
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        QTextLayout last(rest, font());
        // The formats count from the start of the whole text, while rest starts at this line.
        last.setFormats(formatsFrom(laid.formats, line.textStart()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        last.setTextOption(option);
        last.beginLayout();
        QTextLine first = last.createLine();
        first.setLineWidth(std::max(1, width() - ellipsisWidth));
        last.endLayout();
        const qreal top = i * spacing + baselineShift(first);
        first.draw(&painter, QPointF(0, top - first.y()));
        painter.drawText(QPointF(first.naturalTextWidth(), top + first.ascent()), ellipsis);
    }
}

} // namespace ravolin
