/*
 * Draws text that shrinks until its longest word fits, wrapping between words. fitFontSize does
 * the search; measureFit runs it for one width and counts the wrapped lines, and heightForWidth,
 * sizeHint and paintEvent get their fit from there through m_fits. Measuring and painting
 * therefore have to agree on font, line height and wrapping. A new text or maximum width goes
 * through textChanged(), which drops the stored measures.
 */
#include "features/auth/ui/auto_fit_text.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// Each step aims a little under the exact fit, so rounding cannot leave it just over.
constexpr qreal kStepMargin = 0.98;
// Each step shrinks by at least this much.
constexpr qreal kMinStep = 0.5;

// An empty or blank text gives no words, so its widest word counts as 0 and it keeps the base
// size.
QStringList wordsOf(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

} // namespace

// Text width grows roughly in line with font size, so one step often suffices: at 30, with a word
// 150 wide and 100 available, 30 * 100 / 150 * 0.98 = 19.6, where the word is about 98 wide. A
// base size of 4 or less is returned unchanged.
qreal fitFontSize(qreal baseSize, qreal available, const std::function<qreal(qreal size)>& widestWordAt) {
    qreal size = baseSize;
    qreal measure = widestWordAt(size);
    for (int step = 0; step < kAutoFitMaxSteps; ++step) {
        if (measure <= available || size <= kAutoFitMinFontSize) {
            break;
        }
        const qreal scaled = size * available / measure * kStepMargin;
        // The minimum step counts when a small text is only just too wide: at 10 the scaling gives
        // about 9.8, so 9.5 is taken. The lower limit wins over both, so the result can be 4 with
        // the word still too wide.
        size = std::max(std::min(scaled, size - kMinStep), kAutoFitMinFontSize);
        measure = widestWordAt(size);
    }
    return size;
}

AutoFitText::AutoFitText(const QString& text, const TextStyle& style, PaletteRole role, QWidget* parent)
    : QWidget(parent), m_text(text), m_style(style), m_role(role) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void AutoFitText::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    textChanged();
}

void AutoFitText::setMaximumTextWidth(std::optional<qreal> width) {
    m_maxWidth = width;
    textChanged();
}

void AutoFitText::textChanged() {
    m_fits.clear();
    m_naturalWidth.reset();
    updateGeometry();
    update();
}

void AutoFitText::setHeading(bool heading) {
    setAccessibleDescription(heading ? QStringLiteral("heading") : QString());
    setProperty("accessibleHeading", heading);
}

QFont AutoFitText::fontAt(qreal size) const {
    QFont font = m_style.font();
    // Rounded down, so that a word measured to fit still fits once drawn.
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(size))));
    return font;
}

qreal AutoFitText::lineHeightAt(qreal size) const {
    const qreal pixels = std::max(1.0, std::floor(size));
    return m_style.height ? pixels * *m_style.height : QFontMetricsF(fontAt(size)).height();
}

qreal AutoFitText::availableFor(qreal width) const {
    return m_maxWidth ? *m_maxWidth : width;
}

qreal AutoFitText::fittedSizeFor(qreal width) const {
    const QStringList words = wordsOf(m_text);
    return fitFontSize(m_style.pixelSize, availableFor(width), [&](qreal size) {
        const QFontMetricsF metrics(fontAt(size));
        qreal widest = 0;
        for (const QString& word : words) {
            widest = std::max(widest, metrics.horizontalAdvance(word));
        }
        return widest;
    });
}

qreal AutoFitText::fittedFontSize() const {
    return fitFor(width()).fontSize;
}

// The width wanted is the whole text on one line at the base size, cut to the maximum if one is
// set; the height follows from that width.
QSize AutoFitText::sizeHint() const {
    if (!m_naturalWidth) {
        m_naturalWidth = static_cast<int>(std::ceil(QFontMetricsF(fontAt(m_style.pixelSize)).horizontalAdvance(m_text)));
    }
    const int width = m_maxWidth ? std::min(*m_naturalWidth, static_cast<int>(*m_maxWidth)) : *m_naturalWidth;
    return {width, heightForWidth(width)};
}

// A width of 0 lets a layout squeeze the text below its longest word, which is when the shrinking
// starts.
QSize AutoFitText::minimumSizeHint() const {
    return {0, static_cast<int>(std::ceil(lineHeightAt(m_style.pixelSize)))};
}

int AutoFitText::heightForWidth(int width) const {
    return fitFor(width).height;
}

AutoFitText::Fit AutoFitText::fitFor(int width) const {
    return m_fits.at(width, [this](int measured) { return measureFit(measured); });
}

AutoFitText::Fit AutoFitText::measureFit(int width) const {
    const qreal size = fittedSizeFor(width);
    const qreal lineHeight = lineHeightAt(size);
    if (m_text.isEmpty()) {
        return {size, static_cast<int>(std::ceil(lineHeight))};
    }
    QTextLayout layout(m_text, fontAt(size));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width must be set before the next createLine(), since it decides where the next line
        // starts.
        line.setLineWidth(std::max(1, width));
        ++lines;
    }
    layout.endLayout();
    // Three lines of 34.5 make 103.5, rounded up to 104 so that the last one is not cut.
    return {size, static_cast<int>(std::ceil(std::max(1, lines) * lineHeight))};
}

void AutoFitText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateGeometry();
}

void AutoFitText::paintEvent(QPaintEvent*) {
    const qreal size = fittedFontSize();
    const QFont font = fontAt(size);
    const qreal lineHeight = lineHeightAt(size);
    QTextLayout layout(m_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    // Lines sit centred in their line box, as a line height does elsewhere.
    const qreal lead = (lineHeight - metrics.height()) / 2;
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // Same width and wrap mode as in measureFit; otherwise the lines drawn would not match the
        // height reserved for them.
        line.setLineWidth(std::max(1, width()));
        // lead is negative when the line height is less than the font's own height; the glyphs
        // then move up in their box.
        line.setPosition(QPointF(0, y + lead));
        y += lineHeight;
    }
    layout.endLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(AppPalette::of(this).color(m_role));
    layout.draw(&painter, QPointF(0, 0));
}

AutoFitHeadline::AutoFitHeadline(const QString& text, const TextStyle& style, QWidget* parent)
    : AutoFitText(text, style, PaletteRole::textPrimary, parent) {
    setHeading(true);
}

} // namespace ravolin
