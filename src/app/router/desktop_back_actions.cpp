#include "app/router/desktop_back_actions.h"

#include "core/ui/back_button_dispatcher.h"

#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QWidget>

namespace ravolin {

DesktopBackActions::DesktopBackActions(QWidget* area, BackButtonDispatcher& dispatcher)
    : QObject(area), m_area(area), m_dispatcher(dispatcher) {
    // A shortcut, so that a control that uses Escape itself (a popup, an editor) keeps it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), area, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_dispatcher.invokeCallback(); });
    // The back button is the system's like Escape: it reaches the dispatcher whatever
    // control is under the pointer, before that control sees it.
    qApp->installEventFilter(this);
}

DesktopBackActions::~DesktopBackActions() {
    qApp->removeEventFilter(this);
}

bool DesktopBackActions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::BackButton) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_area || (widget != m_area && !m_area->isAncestorOf(widget))) {
        return false;
    }
    m_dispatcher.invokeCallback();
    return true;
}

} // namespace ravolin
