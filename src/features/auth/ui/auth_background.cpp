#include "features/auth/ui/auth_background.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "features/auth/ui/auth_bubble.h"
#include "features/auth/ui/diagonal_gradient.h"

#include <QEvent>
#include <QPainter>
#include <optional>

namespace ravolin {

namespace {

// A bubble's place: offsets from the box's edges (negative reach outside, cut off).
struct BubblePlace {
    qreal diameter;
    qreal blur;
    std::optional<qreal> top, right, bottom, left;
};

const BubblePlace kPlaces[] = {
    {210, 0, -70, -60, std::nullopt, std::nullopt},
    {64, 2, 150, -26, std::nullopt, std::nullopt},
    {250, 0, std::nullopt, std::nullopt, -90, -80},
    {48, 2, std::nullopt, std::nullopt, 120, -20},
};

// The light gradient's three stops; the dark one is made from the palette.
constexpr quint32 kLightStart = 0xF7F6FF;
constexpr quint32 kLightMiddle = 0xFFFFFF;
constexpr quint32 kLightEnd = 0xF4F9F6;
// The accent's opacity over the dark background at the gradient's start and end.
constexpr double kDarkStartAccent = 0.06;
constexpr double kDarkEndAccent = 0.03;

QColor over(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

} // namespace

AuthBackground::AuthBackground(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("authBackground"));
    for (const BubblePlace& place : kPlaces) {
        m_bubbles.push_back(new AuthBubble(place.diameter, place.blur, this));
    }
    if (child) {
        child->setParent(this);
        child->raise();
    }
}

bool AuthBackground::isNested() const {
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (qobject_cast<AuthBackground*>(above)) {
            return true;
        }
    }
    return false;
}

bool AuthBackground::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        const bool nested = isNested();
        for (AuthBubble* bubble : m_bubbles) {
            bubble->setVisible(!nested);
        }
        // The gradient covers every pixel: what lies beneath (the page's frame, the
        // root) is not painted first. A nested background paints nothing.
        setAttribute(Qt::WA_OpaquePaintEvent, !nested);
    }
    return QWidget::event(event);
}

void AuthBackground::resizeEvent(QResizeEvent*) {
    arrange();
}

void AuthBackground::arrange() {
    if (m_child) {
        m_child->setGeometry(rect());
    }
    for (int index = 0; index < m_bubbles.size(); ++index) {
        const BubblePlace& place = kPlaces[index];
        const qreal x = place.left ? *place.left : width() - *place.right - place.diameter;
        const qreal y = place.top ? *place.top : height() - *place.bottom - place.diameter;
        m_bubbles[index]->setCircleGeometry(QRectF(x, y, place.diameter, place.diameter));
    }
}

void AuthBackground::paintEvent(QPaintEvent*) {
    if (isNested()) {
        return;
    }
    const QGradientStops stops = gradientStops();
    const qreal ratio = devicePixelRatioF();
    if (m_gradient.deviceIndependentSize() != QSizeF(size()) || m_gradient.devicePixelRatio() != ratio
        || stops != m_gradientStops) {
        // From the first pixel to the last, as the theme's gradient over rect() runs.
        m_gradient = diagonalGradient(size() * ratio, QSizeF(size() - QSize(1, 1)) * ratio, stops);
        m_gradient.setDevicePixelRatio(ratio);
        m_gradientStops = stops;
    }
    QPainter(this).drawImage(0, 0, m_gradient);
}

QGradientStops AuthBackground::gradientStops() const {
    if (AppTheme::of(this).isDark()) {
        const AppPalette& palette = AppPalette::of(this);
        return {{0, over(withOpacity(palette.accent, kDarkStartAccent), palette.background)},
                {0.5, palette.background},
                {1, over(withOpacity(palette.accent, kDarkEndAccent), palette.background)}};
    }
    return {{0, rgb(kLightStart)}, {0.5, rgb(kLightMiddle)}, {1, rgb(kLightEnd)}};
}

} // namespace ravolin
