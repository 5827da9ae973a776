#include "core/ui/themed_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace ravolin {

ThemedText::ThemedText(QWidget* parent) : ThemedText(QString(), TextStyle{}, PaletteRole::textPrimary, parent) {}

ThemedText::ThemedText(const QString& text, const TextStyle& style, PaletteRole role, QWidget* parent)
    : QWidget(parent), m_text(text), m_style(style), m_role(role) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    applyFont();
}

void ThemedText::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    forgetMeasures();
    updateGeometry();
    update();
}

void ThemedText::forgetMeasures() {
    m_naturalWidth.reset();
    m_heights.clear();
}

void ThemedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetMeasures();
    }
    QWidget::changeEvent(event);
}

void ThemedText::setTextStyle(const TextStyle& style) {
    m_style = style;
    applyFont();
}

void ThemedText::setRole(PaletteRole role) {
    m_role = role;
    update();
}

void ThemedText::setColorOverride(std::optional<QColor> color) {
    m_colorOverride = std::move(color);
    update();
}

QColor ThemedText::currentColor() const {
    return m_colorOverride ? *m_colorOverride : AppPalette::of(this).color(m_role);
}

void ThemedText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    m_heights.clear();
    update();
}

void ThemedText::setWordWrap(bool wrap) {
    m_wrap = wrap;
    m_heights.clear();
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    policy.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void ThemedText::setUpperCase(bool upperCase) {
    m_upperCase = upperCase;
    applyFont();
}

void ThemedText::setItalic(bool italic) {
    if (italic == m_italic) {
        return;
    }
    m_italic = italic;
    applyFont();
}

void ThemedText::setMaxLines(int lines) {
    m_maxLines = std::max(0, lines);
    m_heights.clear();
    updateGeometry();
    update();
}

QStringList ThemedText::wrappedLines(int width) const {
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last line shown takes the rest of the text, cut to the width.
            lines.append(fontMetrics().elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

void ThemedText::applyFont() {
    QFont font = m_style.font();
    font.setItalic(m_italic);
    font.setCapitalization(m_upperCase ? QFont::AllUppercase : QFont::MixedCase);
    setFont(font);
    // The line height is the style's too, whether or not the font changed.
    forgetMeasures();
    updateGeometry();
    update();
}

int ThemedText::lineHeight() const {
    const int natural = fontMetrics().height();
    if (!m_style.height) {
        return natural;
    }
    return std::max(natural, static_cast<int>(std::ceil(m_style.pixelSize * *m_style.height)));
}

QSize ThemedText::sizeHint() const {
    if (!m_naturalWidth) {
        m_naturalWidth = fontMetrics().horizontalAdvance(m_text) + 1;
    }
    if (!m_wrap) {
        return {*m_naturalWidth, lineHeight()};
    }
    return {*m_naturalWidth, heightForWidth(*m_naturalWidth)};
}

QSize ThemedText::minimumSizeHint() const {
    return {0, lineHeight()};
}

int ThemedText::heightForWidth(int width) const {
    if (!m_wrap) {
        return lineHeight();
    }
    return m_heights.at(width, [this](int measured) {
        if (m_maxLines > 0) {
            return std::max(lineHeight(), int(wrappedLines(measured).size()) * fontMetrics().lineSpacing());
        }
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(1, measured), 100000),
                                                        int(m_alignment) | Qt::TextWordWrap, m_text);
        return std::max(lineHeight(), bounds.height());
    });
}

void ThemedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(currentColor());
    painter.setFont(font());
    if (m_wrap && m_maxLines > 0) {
        const QStringList lines = wrappedLines(width());
        const int spacing = fontMetrics().lineSpacing();
        const int top = m_alignment & Qt::AlignVCenter ? (height() - int(lines.size()) * spacing) / 2 : 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.drawText(QRect(0, top + int(i) * spacing, width(), spacing),
                             int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
        }
        return;
    }
    if (m_wrap) {
        painter.drawText(rect(), int(m_alignment) | Qt::TextWordWrap, m_text);
        return;
    }
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shown);
}

} // namespace ravolin
