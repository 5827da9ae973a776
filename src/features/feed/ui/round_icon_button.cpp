/*
 * Paints a round button by hand: a translucent black disc with a white icon over it, turned by a
 * fixed angle and faded as a whole while the button is disabled.
 */
#include "features/feed/ui/round_icon_button.h"

#include <QEvent>
#include <QPainter>

namespace ravolin {

namespace {

// The disc's shade, and the mark's share of the disc.
constexpr int kDiscAlpha = 130;
constexpr qreal kMarkShare = 0.55;
// Opacity of a disabled button.
constexpr qreal kDisabledOpacity = 0.4;

} // namespace

RoundIconButton::RoundIconButton(AppIcon icon, int side, const QString& key, QWidget* parent, qreal turn)
    : TapTarget(parent), m_icon(icon), m_turn(turn) {
    setObjectName(key);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void RoundIconButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    TapTarget::changeEvent(event);
}

void RoundIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, kDiscAlpha));
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    const qreal mark = width() * kMarkShare;
    // The origin moves to the centre before the rotation, so the mark turns about its own middle.
    // Its rectangle is centred on zero for the same reason: with a side of 40 the mark is 22 wide
    // and runs from -11 to 11.
    painter.translate(QRectF(rect()).center());
    painter.rotate(m_turn);
    paintAppIcon(painter, m_icon, QRectF(-mark / 2, -mark / 2, mark, mark), Qt::white);
}

} // namespace ravolin
