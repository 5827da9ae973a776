/*
 * A fixed square widget that centres an icon and has a passed-in function paint it, taking the
 * mouse only while it has a tap action.
 */
#include "features/feed/ui/icon_mark.h"

#include <QPainter>

namespace ravolin {

IconMark::IconMark(Paint paint, int side, int iconSide, PaletteRole role, const QString& key, QWidget* parent)
    : TapTarget(parent), m_paint(std::move(paint)), m_iconSide(iconSide), m_role(role) {
    setObjectName(key);
    setFixedSize(side, side);
    // The base constructor cannot reach this override, so the starting state is set here.
    tapActionChanged();
}

void IconMark::tapActionChanged() {
    // A mark without an action leaves the clicks to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !hasTapAction());
    setCursor(hasTapAction() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void IconMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With side 40 and iconSide 24 the box runs from 8 to 32 both ways.
    const QRectF box(QRectF(rect()).center() - QPointF(m_iconSide / 2.0, m_iconSide / 2.0), QSizeF(m_iconSide, m_iconSide));
    m_paint(painter, box, AppPalette::of(this).color(m_role));
}

} // namespace ravolin
