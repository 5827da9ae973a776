/*
 * Checks the main window's title, sizes, position, root view and return from the minimized state,
 * with a new window for each test.
 */
#include "main_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace ravolin;

TEST(MainWindow, OpensCentredAtItsContentSizeWithTheProductTitle) {
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ravolin"));
    EXPECT_EQ(window.size(), QSize(1280, 800));
    const QRect available = window.screen()->availableGeometry();
    // One pixel of difference is allowed because QRect::center() rounds to whole pixels: a width
    // of 1280 starting at 0 has its center at 639.
    EXPECT_LE(std::abs(window.geometry().center().x() - available.center().x()), 1);
    EXPECT_LE(std::abs(window.geometry().center().y() - available.center().y()), 1);
}

TEST(MainWindow, CannotBeMadeSmallerThanItsMinimumContent) {
    MainWindow window;
    window.show();
    window.resize(200, 300);
    // Both sides asked for are too small, so each is raised on its own: 200 to 420 and 300 to 600.
    EXPECT_EQ(window.size(), QSize(420, 600));
    window.resize(500, 700);
    EXPECT_EQ(window.size(), QSize(500, 700));
}

TEST(MainWindow, ShowsTheRootViewTheAppHandsOver) {
    MainWindow window;
    auto* root = new QWidget;
    window.showRootView(root);
    EXPECT_EQ(window.centralWidget(), root);
}

TEST(MainWindow, ComesBackToTheFrontWhenASecondStartAsks) {
    MainWindow window;
    window.showMinimized();
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}
