/*
 * Keeps one child widget filling this widget below a top strip that can be switched on and off.
 */
#include "features/calls/return_bar_inset.h"

namespace ravolin {

ReturnBarInset::ReturnBarInset(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("returnBarInset"));
    m_child->setParent(this);
    place();
}

void ReturnBarInset::setBar(bool showBar, int barHeight) {
    const int inset = showBar ? barHeight : 0;
    if (inset != m_inset) {
        m_inset = inset;
        place();
    }
}

void ReturnBarInset::resizeEvent(QResizeEvent*) {
    place();
}

void ReturnBarInset::place() {
    // A strip taller than the widget leaves height 0: 30 high with inset 48 gives max(0, -18).
    m_child->setGeometry(0, m_inset, width(), std::max(0, height() - m_inset));
}

} // namespace ravolin
