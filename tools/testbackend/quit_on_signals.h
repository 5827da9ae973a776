#pragma once

namespace ravolin::testbackend {

// Makes SIGTERM and SIGINT end the application's event loop instead of the process, so
// that a backend's temporary database is removed on the way out. Call once, after the
// application object exists.
void quitOnTerminationSignals();

} // namespace ravolin::testbackend
