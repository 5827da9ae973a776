#include "first_frame_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ravolin {

bool FirstFrameProbe::requested() {
    return qEnvironmentVariableIsSet("RAVOLIN_EXIT_ON_FIRST_FRAME");
}

void FirstFrameProbe::watch(QWidget* view) {
    // The view's own widgets may paint nothing themselves: any paint inside it counts.
    QCoreApplication::instance()->installEventFilter(new FirstFrameProbe(view));
}

bool FirstFrameProbe::eventFilter(QObject* watched, QEvent* event) {
    auto* view = static_cast<QWidget*>(parent());
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        (watched == view || view->isAncestorOf(static_cast<QWidget*>(watched)))) {
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return false;
}

} // namespace ravolin
