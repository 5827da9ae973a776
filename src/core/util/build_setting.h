#pragma once

#include "core/util/export.h"

#include <QString>

namespace ravolin {

// A build setting's value: the environment variable of the same name when it is set
// (the local run points the app at its test backend that way), else the built-in value.
RAVOLIN_EXPORT QString buildSetting(const char* name, const char* builtIn);

// In a release build, fails with a StateError ("Release builds need an https:// " + name
// + ", got " + url) unless url is an https URL.
void requireHttpsInRelease(const char* name, const QString& url, bool releaseBuild);

// The URL of an endpoint the app talks to or links to (identity, token, OAuth, web):
// buildSetting, refused by requireHttpsInRelease in a release build. An empty value
// passes: the endpoint is not configured, and the flow that needs it stays off.
QString endpointSetting(const char* name, const char* builtIn, bool releaseBuild);

} // namespace ravolin
