/*
 * Installs the app's fonts and style for tests that render screens, and makes the folders their
 * screenshots go to.
 */
#include "support/app_look.h"

#include "app/start_up.h"
#include "core/theme/app_style.h"

#include <QDir>

namespace ravolin::test {

void installAppLook() {
    // A static local is initialized once, so later calls do nothing.
    static const bool installed = [] {
        installAppFonts();
        installAppStyle();
        return true;
    }();
    (void)installed;
}

QString screenshotFolder(const QString& sub) {
    const QString folder = qEnvironmentVariable("RAVOLIN_TEST_OUTPUT") + QLatin1Char('/') + sub;
    QDir().mkpath(folder);
    return folder;
}

} // namespace ravolin::test
