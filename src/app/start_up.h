#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace ravolin {

class AppHost;

// The backend's base URL: the build setting, or API_BASE_URL from the environment
// when it is set (the local run points the app at its test backend that way).
QString apiBaseUrl();

// In a release build, fails with a StateError unless url is https.
void checkApiBaseUrl(const QString& url, bool releaseBuild);
void checkApiBaseUrl();

// The same rule for every other endpoint setting (identity, secure token, OAuth, web),
// built in or from the environment; an empty one is not configured and passes.
void checkEndpointSettings(bool releaseBuild);

// Adds the app font's licence to the licence list; the text is read only when the
// list is first collected. readAsset is the asset loader (the app's resources by default).
void registerFontLicense(std::function<QByteArray(const QString& path)> readAsset = {});

// Adds the bundled Manrope faces to the font database. Safe on any thread: the start
// runs it on the worker pool while the UI thread sets up.
void addAppFontFaces();

// Makes the bundled Manrope the app's font, with Roboto where it has no glyph. UI thread;
// the faces are added first.
void useAppFont();

// Both of the above, in turn.
void installAppFonts();

// Adds the features' failure types to the texts that screens show for failures.
void registerFailureTexts();

QCoro::Task<> startDesktopApp(AppHost& host);
QCoro::Task<> startMobileApp(AppHost& host);

} // namespace ravolin
