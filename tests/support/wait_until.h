#pragma once

#include <chrono>
#include <functional>

namespace ravolin::test {

// Runs the event loop until condition holds; false when it did not within timeout. The
// timeout guards against a hang and measures nothing: waits in tests are on events.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the UI thread's pending work and waits for the worker pool until neither has any
// left: a settings write still queued then lands before the test's folders go, instead
// of making them again after their removal.
void finishWorkerJobs();

} // namespace ravolin::test
