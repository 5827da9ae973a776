/*
 * Draws a call control by hand on top of QAbstractButton, which supplies the clicks and the
 * checked state. The stored action decides whether the button is enabled and how strongly its
 * circle is drawn; icon, colours and the active flag are read at the next paint. The size hint and
 * the painting share the same constants and label font.
 */
#include "features/calls/call_control_button.h"

#include "core/theme/brand_colors.h"
#include "core/theme/text_style.h"

#include <QPainter>
#include <QTextLayout>

namespace ravolin {

namespace {

// The circle, its icon and the whole button's width.
constexpr int kCircle = 54;
constexpr int kIcon = 24;
constexpr int kWidth = 92;
// The label's lines at most.
constexpr int kLabelLines = 2;
// A faint (disabled) circle's opacity.
constexpr qreal kDisabledOpacity = 0.4;

} // namespace

CallControlButton::CallControlButton(CallIcon icon, const QString& label, QWidget* parent, int labelGap)
    : QAbstractButton(parent), m_icon(icon), m_labelGap(labelGap) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(label);
    setEnabled(false);
    // The action is looked up at the click, so setAction() can replace it without connecting
    // again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

void CallControlButton::setCallIcon(CallIcon icon) {
    m_icon = icon;
    update();
}

void CallControlButton::setLabel(const QString& label) {
    if (label != text()) {
        setText(label);
        updateGeometry();
    }
}

void CallControlButton::setAction(std::function<void()> action) {
    m_action = std::move(action);
    // An empty function converts to false, so passing one disables the button.
    setEnabled(static_cast<bool>(m_action));
    update();
}

void CallControlButton::setColors(std::optional<QColor> background, std::optional<QColor> foreground) {
    m_background = background;
    m_foreground = foreground;
    update();
}

void CallControlButton::setActive(bool active) {
    m_active = active;
    update();
}

void CallControlButton::setToggled(std::optional<bool> toggled) {
    // Checkable has to come first, as Qt ignores setChecked() on a button that is not checkable.
    // Qt also flips the state itself on a click, until it is set here again.
    setCheckable(toggled.has_value());
    setChecked(toggled.value_or(false));
}

QColor CallControlButton::fillColor() const {
    const BrandColors& brand = BrandColors::of(this);
    // A given background wins over the active state, so setActive() does not change the fill of
    // such a button.
    return m_background.value_or(m_active ? brand.controlActiveFill : brand.controlFill);
}

QColor CallControlButton::iconColor() const {
    const BrandColors& brand = BrandColors::of(this);
    return m_foreground.value_or(m_active ? brand.controlActiveIcon : brand.callText);
}

QFont CallControlButton::labelFont() const {
    return TextStyle(12, QFont::DemiBold).font();
}

QStringList CallControlButton::labelLines() const {
    const QFontMetrics metrics(labelFont());
    QTextLayout layout(text(), labelFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kWidth);
        // The last line allowed takes all the text that is left, not only what fits. A label that
        // would wrap to three lines keeps its first line and shows the other two as one, cut with
        // an ellipsis.
        if (lines.size() == kLabelLines - 1) {
            lines << metrics.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, kWidth);
            break;
        }
        lines << text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize CallControlButton::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    // Room for both label lines is kept even when one is used, so buttons with short and long
    // labels have the same height. With a gap of 8 and a line spacing of 15 it is 54 + 8 + 2 * 15
    // = 92.
    return {kWidth, kCircle + m_labelGap + kLabelLines * metrics.lineSpacing()};
}

bool CallControlButton::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void CallControlButton::paintEvent(QPaintEvent*) {
    const BrandColors& brand = BrandColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - kCircle) / 2.0, 0, kCircle, kCircle);
    painter.save();
    // The opacity covers the circle, its icon and the focus ring. restore() ends it before the
    // label, which is drawn at full strength.
    if (!m_action) {
        painter.setOpacity(kDisabledOpacity);
    }
    QColor fill = fillColor();
    if (isDown()) {
        fill = fill.lighter(120);
    }
    painter.setBrush(fill);
    const bool outlined = !m_background && !m_active;
    painter.setPen(outlined ? QPen(brand.controlBorder, 1) : Qt::NoPen);
    // A 1 px pen is centred on its path, so the outline is moved in by half a pixel to stay within
    // the circle's 54 px.
    painter.drawEllipse(outlined ? circle.adjusted(0.5, 0.5, -0.5, -0.5) : circle);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(brand.callText, 2));
        painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
    }
    const QRectF icon(circle.center().x() - kIcon / 2.0, circle.center().y() - kIcon / 2.0, kIcon, kIcon);
    paintCallIcon(painter, m_icon, icon, iconColor());
    painter.restore();
    painter.setPen(brand.callTextMuted);
    painter.setFont(labelFont());
    const int spacing = QFontMetrics(labelFont()).lineSpacing();
    int top = kCircle + m_labelGap;
    for (const QString& line : labelLines()) {
        painter.drawText(QRect(0, top, width(), spacing), Qt::AlignHCenter | Qt::AlignTop, line);
        top += spacing;
    }
}

} // namespace ravolin
