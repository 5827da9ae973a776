/*
 * Turns Qt's application state changes into the app's own states and passes them on by signal. The
 * state is stored before the signal goes out, so a slot that reads state() already finds the new
 * value.
 */
#include "core/ui/app_lifecycle.h"

#include <QGuiApplication>

namespace ravolin {

void AppLifecycle::report(AppLifecycleState state) {
    m_state = state;
    emit changed(state);
}

bool isAppInFront(std::optional<AppLifecycleState> state) {
    return !state || *state == AppLifecycleState::resumed;
}

std::shared_ptr<AppLifecycle> createApplicationLifecycle() {
    auto lifecycle = std::make_shared<AppLifecycle>();
    // Without a GUI application nothing is connected: the state stays empty, which isAppInFront
    // counts as in front.
    if (qGuiApp) {
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, lifecycle.get(), [raw = lifecycle.get()](Qt::ApplicationState state) {
            switch (state) {
            case Qt::ApplicationActive:
                raw->report(AppLifecycleState::resumed);
                break;
            case Qt::ApplicationInactive:
                raw->report(AppLifecycleState::inactive);
                break;
            case Qt::ApplicationHidden:
                raw->report(AppLifecycleState::hidden);
                break;
            case Qt::ApplicationSuspended:
                raw->report(AppLifecycleState::paused);
                break;
            }
        });
    }
    return lifecycle;
}

} // namespace ravolin
