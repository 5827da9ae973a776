#include "core/ui/tap_target.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ravolin {

TapTarget::TapTarget(QWidget* parent) : QWidget(parent) {
    updateInteraction();
}

void TapTarget::setOnTap(std::function<void()> action) {
    m_onTap = std::move(action);
    updateInteraction();
    tapActionChanged();
}

void TapTarget::setOnLongPress(std::function<void()> action) {
    m_onLongPress = std::move(action);
    updateInteraction();
}

void TapTarget::updateInteraction() {
    const bool interactive = m_onTap || m_onLongPress;
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    if (!interactive) {
        setPressed(false);
    }
}

void TapTarget::setPressed(bool pressed) {
    if (pressed != m_pressed) {
        m_pressed = pressed;
        update();
    }
}

void TapTarget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_onTap) {
        setPressed(true);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TapTarget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton && m_onTap) {
        setPressed(rect().contains(event->position().toPoint()));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TapTarget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_onTap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    setPressed(false);
    event->accept();
    if (inside) {
        // The action may close the screen that owns this widget.
        const auto action = m_onTap;
        action();
    }
}

void TapTarget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_onTap && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        const auto action = m_onTap;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapTarget::contextMenuEvent(QContextMenuEvent* event) {
    if (m_onLongPress) {
        event->accept();
        const auto action = m_onLongPress;
        action();
        return;
    }
    QWidget::contextMenuEvent(event);
}

} // namespace ravolin
