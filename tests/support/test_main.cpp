/*
 * Prepares the environment and the application object shared by a test program, then runs its
 * tests.
 */
#include "app/start_up.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Set before QApplication is constructed, which is when Qt picks its platform plugin. A value
    // from the caller wins, so tests can be run on a visible display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("RAVOLIN_TEST_OUTPUT")) {
        qputenv("RAVOLIN_TEST_OUTPUT", RAVOLIN_TEST_OUTPUT_DIR);
    }
    qputenv("QTEST_DISABLE_STACK_DUMP", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RavolinTests"));
    QApplication::setOrganizationName(QStringLiteral("Ravolin"));
    // As start-up does: the screens' failure texts know the features' failures.
    ravolin::registerFailureTexts();
    return RUN_ALL_TESTS();
}
