#pragma once

#include <QString>

namespace ravolin::test {

// The app's fonts and style, installed once per test program as start-up does, so
// that screens render (and are measured) as in the app.
void installAppLook();

// $RAVOLIN_TEST_OUTPUT/sub, made when missing: where tests save screenshots for review.
QString screenshotFolder(const QString& sub = QStringLiteral("screens"));

} // namespace ravolin::test
