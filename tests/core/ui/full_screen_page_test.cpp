/*
 * Checks how a page is laid over a whole window and where it lands in the widget tree. The first
 * test follows one page through showing, a window resize and deletion, after which the keyboard
 * focus is back in the field that opened it. The second checks that the host is the outermost
 * ancestor with a theme, or the top widget when no ancestor has one.
 */
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "core/ui/full_screen_page.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;

TEST(FullScreenPage, CoversItsWindowFollowsItsSizeAndGivesTheFocusBackWhenItGoes) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* inner = new QWidget;
    column->addWidget(inner);
    auto* field = new QLineEdit(inner);
    window.resize(400, 300);
    window.show();
    // Qt reports a focus widget only in the active window, so this has to come before the focus
    // checks.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QApplication::processEvents();

    // Made without a parent, because showFullScreenPage moves the page into its host.
    QPointer<QWidget> page = new QWidget;
    page->setFocusPolicy(Qt::StrongFocus);
    showFullScreenPage(field, page);
    QApplication::processEvents();
    EXPECT_EQ(page->parentWidget(), &window);
    EXPECT_EQ(page->geometry(), window.rect());
    EXPECT_TRUE(page->isVisible());

    window.resize(600, 500);
    QApplication::processEvents();
    EXPECT_EQ(page->geometry(), QRect(0, 0, 600, 500));

    delete page;
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(FullScreenPage, LiesInTheOutermostWidgetWithATheme) {
    QWidget window;
    auto* appRoot = new QWidget(&window);
    new ThemeScope(appRoot, AppTheme::dark());
    auto* screen = new QWidget(appRoot);
    // A part of the screen with a theme of its own does not hold the page.
    new ThemeScope(screen, AppTheme::light());
    auto* button = new QWidget(screen);
    EXPECT_EQ(overlayHostOf(button), appRoot);

    QPointer<QWidget> page = new QWidget;
    showFullScreenPage(button, page);
    EXPECT_EQ(page->parentWidget(), appRoot);
    // The button sits under the light theme, so dark here shows that the page takes its theme from
    // its new parent and not from its opener.
    EXPECT_EQ(AppTheme::of(page).brightness(), Brightness::dark);
    delete page;

    QWidget bare;
    auto* inside = new QWidget(&bare);
    EXPECT_EQ(overlayHostOf(inside), &bare);
}
