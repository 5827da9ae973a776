#pragma once

#include "core/util/export.h"

#include <QCoroTask>

namespace ravolin {

class AppHost;

// The app library's entry: picks the start path of this build's platform and runs it.
// Completes once the app's root view has been handed to the host.
RAVOLIN_EXPORT QCoro::Task<> main(AppHost& host);

} // namespace ravolin
