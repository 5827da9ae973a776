#pragma once

#include "core/util/export.h"

#include <functional>

namespace ravolin {

// Whether the caller runs on the thread of the application object, where all app logic runs.
bool isUiThread();

// Fails loudly (in debug builds) when a UI-thread-only part of the async core is used
// from another thread; what names itself here is not thread-safe.
RAVOLIN_EXPORT void assertUiThread(const char* what);

// The one way in for work from other threads (database workers, the worker pool,
// media streaming threads): fn runs on a later turn of the UI thread's event loop.
// Safe to call from any thread; dropped once the application object is gone.
RAVOLIN_EXPORT void postToUi(std::function<void()> fn);

} // namespace ravolin
