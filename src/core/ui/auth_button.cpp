/*
 * Draws a rounded button whose colours follow from its kind, the theme and whether it is enabled,
 * and runs one stored action on a click. The setters only store what to show and ask for a repaint
 * or a new layout. Painting goes from fill to overlay, border and focus ring, then hands the
 * padded inner box to paintContent, which a subclass may replace. Its default lays out icons and
 * label as one centred row.
 */
#include "core/ui/auth_button.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// Least height and corner radius of the auth pages' buttons.
constexpr int kMinHeight = 52;
constexpr qreal kRadius = 16;
// Side padding, the icons' size and the gap between icon and label.
constexpr int kPadding = 20;
constexpr qreal kIconSize = 18;
constexpr qreal kIconGap = 10;
// Opacity of disabled content and of a disabled filled button's fill.
constexpr double kDisabledContent = 0.38;
constexpr double kDisabledFill = 0.12;
// Opacity of the hover and pressed overlays.
constexpr double kHoverOverlay = 0.08;
constexpr double kPressedOverlay = 0.12;

} // namespace

AuthButton::AuthButton(AuthButtonKind kind, const QString& key, QWidget* parent) : QAbstractButton(parent), m_kind(kind) {
    setObjectName(key);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(TextTheme::app().labelLarge.withSize(15).font());
    // There is no action yet, so the button starts disabled until setOnPressed brings one.
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            // Runs a copy, because the action may call setOnPressed and so replace the stored
            // function while it is still running.
            const auto action = m_onPressed;
            action();
        }
    });
}

void AuthButton::setLabel(const QString& label) {
    setText(label);
    setAccessibleName(label);
    // The width hint is measured from the label, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void AuthButton::setLeadingIcon(std::optional<AppIcon> icon) {
    m_leading = icon;
    update();
}

void AuthButton::setTrailingIcon(std::optional<AppIcon> icon) {
    m_trailing = icon;
    update();
}

// A painter takes the place of a leading icon when both are set. The opacity applies to this mark
// alone, not to the label.
void AuthButton::setLeadingPainter(std::function<void(QPainter&, const QRectF&)> paint, qreal opacity) {
    m_leadingPainter = std::move(paint);
    m_leadingOpacity = opacity;
    update();
}

void AuthButton::setOnPressed(std::function<void()> action) {
    m_onPressed = std::move(action);
    setEnabled(static_cast<bool>(m_onPressed));
}

// The label's full width plus 28 for each icon with its gap, plus the padding: a label 100 wide
// with one icon gives 100 + 28 + 40 = 168.
QSize AuthButton::sizeHint() const {
    const qreal label = QFontMetricsF(font()).horizontalAdvance(text());
    const qreal icons = (m_leading || m_leadingPainter ? kIconSize + kIconGap : 0) + (m_trailing ? kIconSize + kIconGap : 0);
    return {static_cast<int>(label + icons) + 2 * kPadding, kMinHeight};
}

// Leaves the label out, so that a layout may squeeze the button below its label's width;
// paintLabelRow then shortens the text.
QSize AuthButton::minimumSizeHint() const {
    return {2 * kPadding, kMinHeight};
}

QColor AuthButton::fillColor() const {
    const AppPalette& palette = AppPalette::of(this);
    const bool dark = AppTheme::of(this).isDark();
    switch (m_kind) {
    case AuthButtonKind::filled:
        return isEnabled() ? palette.button : withOpacity(palette.textPrimary, kDisabledFill);
    case AuthButtonKind::outlined:
        return palette.surface;
    case AuthButtonKind::apple: {
        const QColor fill = dark ? QColor(Qt::white) : QColor(Qt::black);
        return isEnabled() ? fill : withOpacity(fill, kDisabledContent);
    }
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return palette.button;
}

QColor AuthButton::contentColor() const {
    const AppPalette& palette = AppPalette::of(this);
    const bool dark = AppTheme::of(this).isDark();
    switch (m_kind) {
    case AuthButtonKind::filled:
        return isEnabled() ? palette.onButton : withOpacity(palette.textPrimary, kDisabledContent);
    case AuthButtonKind::outlined:
        return isEnabled() ? palette.textPrimary : withOpacity(palette.textPrimary, kDisabledContent);
    case AuthButtonKind::apple:
        // Stays at full strength when disabled: for this kind only the fill fades.
        return dark ? QColor(Qt::black) : QColor(Qt::white);
    }
    return palette.onButton;
}

bool AuthButton::event(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Both the fill and the content colour depend on the enabled state.
        update();
    }
    return QAbstractButton::event(event);
}

void AuthButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    // Half a pixel inwards, the outline's 1-wide pen covers whole pixels and stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, fillColor());
    const QColor content = contentColor();
    // Pressed wins over hover, so the two overlays never add up. They are tinted with the content
    // colour, which stands out from the fill on light and dark buttons alike.
    if (isEnabled() && isDown()) {
        painter.fillPath(shape, withOpacity(content, kPressedOverlay));
    } else if (isEnabled() && underMouse()) {
        painter.fillPath(shape, withOpacity(content, kHoverOverlay));
    }
    if (m_kind == AuthButtonKind::outlined) {
        painter.setPen(QPen(palette.border, 1));
        painter.drawPath(shape);
    }
    // Drawn last on the same path, so the ring lies over the outlined kind's border.
    if (hasFocus() && isEnabled()) {
        painter.setPen(QPen(withOpacity(palette.accent, 0.6), 2));
        painter.drawPath(shape);
    }
    paintContent(painter, QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0), content);
}

void AuthButton::paintContent(QPainter& painter, const QRectF& box, const QColor& color) {
    paintLabelRow(painter, box, color, text(), m_leading, m_trailing);
}

// Centres icons, gaps and label as one block. In a box from x 20, 200 wide, a leading icon and a
// label 72 wide take 28 + 72 = 100, so the row starts at 120 - 50 = 70, the label at 98, and the
// row ends at 170.
void AuthButton::paintLabelRow(QPainter& painter, const QRectF& box, const QColor& color, const QString& label,
                               std::optional<AppIcon> leading, std::optional<AppIcon> trailing) {
    const bool hasLeading = leading || m_leadingPainter;
    const qreal icons = (hasLeading ? kIconSize + kIconGap : 0) + (trailing ? kIconSize + kIconGap : 0);
    const QFontMetricsF metrics(font());
    // The label gives way to the icons when the button is narrow.
    const QString shown = metrics.elidedText(label, Qt::ElideRight, std::max(0.0, box.width() - icons));
    const qreal labelWidth = metrics.horizontalAdvance(shown);
    qreal x = box.center().x() - (labelWidth + icons) / 2;
    const qreal iconTop = box.center().y() - kIconSize / 2;
    if (hasLeading) {
        const QRectF iconBox(x, iconTop, kIconSize, kIconSize);
        if (m_leadingPainter) {
            // Keeps the mark's opacity, and whatever else the function changes on the painter,
            // away from the label.
            painter.save();
            painter.setOpacity(m_leadingOpacity);
            m_leadingPainter(painter, iconBox);
            painter.restore();
        } else {
            paintAppIcon(painter, *leading, iconBox, color);
        }
        x += kIconSize + kIconGap;
    }
    painter.setFont(font());
    painter.setPen(color);
    // The spare unit of width keeps rounding from cutting off the last glyph.
    painter.drawText(QRectF(x, box.top(), labelWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    x += labelWidth + kIconGap;
    if (trailing) {
        paintAppIcon(painter, *trailing, QRectF(x, iconTop, kIconSize, kIconSize), color);
    }
}

} // namespace ravolin
