#pragma once

#include <QCoroTask>

namespace ravolin {

class AppHost;

// The app library's entry: picks the start path of this build's platform and runs it.
// Completes once the app's root view has been handed to the host.
QCoro::Task<> main(AppHost& host);

} // namespace ravolin
