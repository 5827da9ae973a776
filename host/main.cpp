/*
 * Creates the window and queues the app's start coroutine on the event loop. The window is shown
 * once the app hands over its root view; a start that throws ends the loop, with code 0 for
 * AlreadyRunning and 1 for anything else.
 */
#include "app/app_main.h"
#include "app/single_instance.h"
#include "core/util/error.h"
#include "first_frame_probe.h"
#include "main_window.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravolin"));
    QApplication::setOrganizationName(QStringLiteral("Ravolin"));

    ravolin::MainWindow window;
    QObject::connect(&window, &ravolin::MainWindow::rootViewShown, &window, [&window] {
        if (ravolin::FirstFrameProbe::requested()) {
            // Watching begins before show(), so the first paint is not missed. The central widget
            // is already the new root, because showRootView sets it before emitting.
            ravolin::FirstFrameProbe::watch(window.centralWidget());
        }
        window.show();
    });

    auto start = [](ravolin::MainWindow& host) -> QCoro::Task<> {
        try {
            co_await ravolin::main(host);
        } catch (const ravolin::AlreadyRunning& handedOver) {
            QTextStream(stderr) << handedOver.message() << '\n';
            QCoreApplication::exit(0);
        } catch (...) {
            QTextStream(stderr) << "Ravolin could not start: " << ravolin::errorMessageOf(std::current_exception()) << '\n';
            QCoreApplication::exit(1);
        }
    };
    // Started from the event loop so that a failed start can end it with an exit code.
    QMetaObject::invokeMethod(&application, [&window, start] { start(window); }, Qt::QueuedConnection);
    return application.exec();
}
