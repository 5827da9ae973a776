/*
 * An application-wide event filter catches paint events, keeps those inside the watched view and
 * prints the monotonic time at each milestone. Environment variables decide whether the probe is
 * wanted and where it stops; there it detaches itself and asks the application to quit.
 */
#include "first_frame_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace ravolin {

namespace {

// The keys of the pages a session state settles on; the splash is not one of them.
constexpr const char* kRealScreens[] = {"SignInScreen", "homeShell", "ProfileNameScreen", "VerifyEmailScreen",
                                        "RestoreFailedScreen"};

} // namespace

bool FirstFrameProbe::requested() {
    return qEnvironmentVariableIsSet("RAVOLIN_EXIT_ON_FIRST_FRAME") || qEnvironmentVariableIsSet("RAVOLIN_EXIT_ON_FIRST_SCREEN");
}

void FirstFrameProbe::watch(QWidget* view) {
    // With both variables set, the first-screen one wins, and both moments are printed.
    const Stop stop = qEnvironmentVariableIsSet("RAVOLIN_EXIT_ON_FIRST_SCREEN") ? Stop::firstScreen : Stop::firstFrame;
    // The view's own widgets may paint nothing themselves: any paint inside it counts.
    QCoreApplication::instance()->installEventFilter(new FirstFrameProbe(view, stop));
}

bool FirstFrameProbe::isOnRealScreen(const QWidget* widget) {
    // The painted widget may be a child deep inside a page, so its parents are searched for the
    // key too.
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        for (const char* key : kRealScreens) {
            if (at->objectName() == QLatin1StringView(key)) {
                return true;
            }
        }
    }
    return false;
}

FirstFrameProbe::FirstFrameProbe(QWidget* view, Stop stop) : QObject(view), m_view(view), m_stop(stop) {}

void FirstFrameProbe::report(const char* moment) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%s %lld\n", moment, static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
}

bool FirstFrameProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != m_view && !m_view->isAncestorOf(widget)) {
        return false;
    }
    // One paint can be both moments: if the first is already on a real screen, both lines are
    // printed.
    if (!m_framePainted) {
        m_framePainted = true;
        report("first-frame");
    }
    const bool done = m_stop == Stop::firstFrame || isOnRealScreen(widget);
    if (done) {
        if (m_stop == Stop::firstScreen) {
            report("first-screen");
        }
        // Detached first, so that paints arriving before the queued quit runs cannot report
        // first-screen again.
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    // The probe only observes: false lets the paint reach its widget.
    return false;
}

} // namespace ravolin
