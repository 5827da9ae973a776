/*
 * Paints a rounded card around one child: shadow first, then the surface, a tint while pressed,
 * and the border last so that no fill covers it. The layout adds the shadow's strip to the bottom
 * padding and cardRect() leaves the same strip out, which keeps the child inside the painted card.
 * A change to one needs the other.
 */
#include "core/ui/card_box.h"

#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/ui/shadow_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Room below the card for its shadow.
constexpr int kShadowRoom = 3;
// The card's shadow: short and soft, as it must fit in that room.
constexpr qreal kShadowBlur = 6;
constexpr qreal kShadowOffset = 2;
// Opacity of the pressed-state overlay.
constexpr double kPressedOpacity = 0.08;

} // namespace

CardBox::CardBox(QWidget* child, const QMargins& padding, qreal cornerRadius, QWidget* parent)
    : TapTarget(parent), m_cornerRadius(cornerRadius) {
    setObjectName(QStringLiteral("cardBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding + QMargins(0, 0, 0, kShadowRoom));
    layout->setSpacing(0);
    setChild(child);
}

// The card deletes the child it replaces, on a later event loop turn; null leaves the card empty.
void CardBox::setChild(QWidget* child) {
    if (m_child) {
        m_child->deleteLater();
        layout()->removeWidget(m_child);
    }
    m_child = child;
    if (child) {
        layout()->addWidget(child);
    }
}

QRectF CardBox::cardRect() const {
    // The half pixel inset lets the 1 px border fill whole pixels: a 100 by 50 widget gives a card
    // from (0.5, 0.5) to (99.5, 46.5).
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kShadowRoom);
}

void CardBox::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    paintBoxShadow(painter, card, m_cornerRadius, BoxShadow{palette.shadow, QPointF(0, kShadowOffset), kShadowBlur, 0});
    QPainterPath shape;
    shape.addRoundedRect(card, m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, palette.surface);
    if (isPressed()) {
        painter.fillPath(shape, withOpacity(palette.textPrimary, kPressedOpacity));
    }
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace ravolin
