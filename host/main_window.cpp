/*
 * Prepares the window and its plugins, and announces the app's root view by a signal, leaving
 * whoever listens to show the window.
 */
#include "main_window.h"

#include "plugins/native_plugins.h"

#include <QGuiApplication>
#include <QScreen>

namespace ravolin {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Ravolin"));
    resize(kContentSize);
    setMinimumSize(kMinimumContentSize);
    centreOnScreen();
    registerNativePlugins(m_plugins, [this] { bringToFront(); });
}

void MainWindow::showRootView(QWidget* root) {
    setCentralWidget(root);
    emit rootViewShown();
}

void MainWindow::bringToFront() {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::centreOnScreen() {
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target) {
        return;
    }
    const QRect available = target->availableGeometry();
    // Needs the size set beforehand: at 1280 by 800 the corner lands 640 left of and 400 above the
    // available centre.
    move(available.center() - QPoint(width() / 2, height() / 2));
}

} // namespace ravolin
