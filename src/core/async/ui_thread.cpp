/*
 * Defines the UI thread as the one the application object lives on, and queues work to it through
 * that object.
 */
#include "core/async/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ravolin {

bool isUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void assertUiThread(const char* what) {
    Q_ASSERT_X(isUiThread(), what, "used off the UI thread");
    Q_UNUSED(what);
}

void postToUi(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    // Queued even for a caller on the UI thread, so fn never runs inside this call.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace ravolin
