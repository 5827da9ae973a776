#include "first_frame_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ravolin {

bool FirstFrameProbe::requested() {
    return qEnvironmentVariableIsSet("RAVOLIN_EXIT_ON_FIRST_FRAME");
}

void FirstFrameProbe::watch(QWidget* view) {
    view->installEventFilter(new FirstFrameProbe(view));
}

bool FirstFrameProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return false;
}

} // namespace ravolin
