/*
 * Draws a square icon button in two layers: the button itself covers the tap area and paints just
 * the shadow, while its child Box paints the fill, overlay, outline and icon above it. Box keeps
 * no state but reads the button's fields at each paint, so setters store a value and ask for a
 * repaint. Whether the button is enabled follows from whether it has an action. Sizes come from
 * layOutBox(), which centres the box in the tap area.
 */
#include "core/ui/rv_icon_button.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/ui/shadow_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ravolin {

namespace {

// Opacity of a disabled button.
constexpr double kDisabledOpacity = 0.4;
// Opacity of the strong accent in the primary button's light shadow.
constexpr double kLightShadowOpacity = 0.22;
// Opacity of the pressed-state and hover overlays.
constexpr double kPressedOpacity = 0.14;
constexpr double kHoverOpacity = 0.06;
// The primary button's shadow: it must fit in the tap area around a 40 px box.
constexpr qreal kShadowBlur = 4;
constexpr qreal kShadowOffset = 2;

} // namespace

QString toString(RvIconButtonVariant variant) {
    switch (variant) {
    case RvIconButtonVariant::primary: return QStringLiteral("RvIconButtonVariant.primary");
    case RvIconButtonVariant::primarySoft: return QStringLiteral("RvIconButtonVariant.primarySoft");
    case RvIconButtonVariant::outlined: return QStringLiteral("RvIconButtonVariant.outlined");
    }
    // Reached just for a value outside the enumeration; with no default case, compilers can warn
    // when a new variant is not handled.
    return {};
}

class RvIconButton::Box final : public QWidget {
public:
    explicit Box(RvIconButton* button) : QWidget(button), m_button(button) {
        setObjectName(QStringLiteral("iconButtonBox"));
        // Presses and hovering go through to the button, whose isDown() and underMouse() decide
        // the overlay below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& palette = AppPalette::of(this);
        QColor fill;
        QColor iconColor;
        switch (m_button->m_variant) {
        case RvIconButtonVariant::primary:
            fill = palette.button;
            iconColor = palette.onButton;
            break;
        case RvIconButtonVariant::primarySoft:
            fill = palette.accentSoft;
            iconColor = palette.accent;
            break;
        case RvIconButtonVariant::outlined:
            fill = palette.surface;
            iconColor = palette.textSecondary;
            break;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_button->isEnabled()) {
            // Stays set for the rest of this paint, so fill, outline and icon fade alike.
            painter.setOpacity(kDisabledOpacity);
        }
        // Half a pixel in on each side puts the 1 px outline on whole pixels: in a 40 px box the
        // path runs from 0.5 to 39.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = m_button->m_cornerRadius;
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, fill);
        if (m_button->isDown()) {
            // The overlay is a tint of the icon colour, so it suits each variant's fill. A press
            // takes precedence over hovering, and the two are not added up.
            painter.fillPath(shape, withOpacity(iconColor, kPressedOpacity));
        } else if (m_button->isEnabled() && m_button->underMouse()) {
            painter.fillPath(shape, withOpacity(iconColor, kHoverOpacity));
        }
        if (m_button->m_variant == RvIconButtonVariant::outlined) {
            painter.setPen(QPen(palette.border, 1));
            painter.drawPath(shape);
        }
        const qreal iconSize = m_button->m_iconSize;
        // Centred on the box: with a 40 px box and a 20 px icon, it covers 10 to 30 on both axes.
        paintAppIcon(painter, m_button->m_icon,
                     QRectF(box.center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize)), iconColor);
    }

private:
    RvIconButton* m_button;
};

RvIconButton::RvIconButton(AppIcon icon, const QString& tooltip, std::function<void()> onPressed,
                           RvIconButtonVariant variant, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_variant(variant), m_box(new Box(this)) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover overlay
    // depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The field is read at the click, so setOnPressed() can swap the action without a new
        // connection.
        if (m_onPressed) {
            // The action may close the screen that owns this button.
            const auto action = m_onPressed;
            action();
        }
    });
    setOnPressed(std::move(onPressed));
    layOutBox();
}

void RvIconButton::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    // An empty function disables the button, which also drops the shadow and fades the box.
    setEnabled(static_cast<bool>(m_onPressed));
    update();
}

void RvIconButton::setIcon(AppIcon icon) {
    m_icon = icon;
    // The icon lies wholly in the box's drawing, so the button's shadow needs no change.
    m_box->update();
}

void RvIconButton::setVariant(RvIconButtonVariant variant) {
    m_variant = variant;
    // Updates the whole button and not just the box, since the shadow depends on the variant too.
    update();
}

void RvIconButton::setGeometryOfBox(qreal boxSize, qreal cornerRadius, qreal iconSize) {
    m_boxSize = boxSize;
    m_cornerRadius = cornerRadius;
    m_iconSize = iconSize;
    layOutBox();
    updateGeometry();
}

QSize RvIconButton::sizeHint() const {
    // A fractional box side is rounded up, and the tap area does not go below kMinTapTarget
    // however small the box.
    const int side = std::max(static_cast<int>(std::ceil(m_boxSize)), kMinTapTarget);
    return {side, side};
}

void RvIconButton::layOutBox() {
    // Called from resizeEvent() as well; setting the same fixed size again causes no further
    // resize, so this does not loop.
    setFixedSize(sizeHint());
    const int side = static_cast<int>(std::ceil(m_boxSize));
    // With a 48 px tap area, a 40 px box is placed at (4, 4). A box larger than the minimum fills
    // the button and starts at (0, 0).
    m_box->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

void RvIconButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    layOutBox();
}

bool RvIconButton::hitButton(const QPoint& position) const {
    // The margin around the drawn box takes taps as well.
    return rect().contains(position);
}

void RvIconButton::paintEvent(QPaintEvent*) {
    // The other variants and a disabled button have no shadow, and then this layer paints nothing.
    if (m_variant != RvIconButtonVariant::primary || !isEnabled()) {
        return;
    }
    const AppTheme& theme = AppTheme::of(this);
    const AppPalette& palette = AppPalette::of(this);
    // A dark theme takes the palette's shadow colour as it is; a light one uses a faint tint of
    // the strong accent.
    const QColor shadow = theme.isDark() ? palette.shadow : withOpacity(palette.accentStrong, kLightShadowOpacity);
    QPainter painter(this);
    // The box's geometry is in the button's coordinates, so the shadow lines up with the child
    // painted over it.
    paintBoxShadow(painter, m_box->geometry(), m_cornerRadius, BoxShadow{shadow, QPointF(0, kShadowOffset), kShadowBlur, 0});
}

} // namespace ravolin
