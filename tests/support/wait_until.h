#pragma once

#include <chrono>
#include <functional>

namespace ravolin::test {

// Runs the event loop until condition holds; false when it did not within timeout. The
// timeout guards against a hang and measures nothing: waits in tests are on events.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace ravolin::test
