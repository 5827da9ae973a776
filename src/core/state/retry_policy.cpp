/*
 * Decides whether a failed build gets another try, and computes the capped, doubling wait before
 * it.
 */
#include "core/state/retry_policy.h"

#include "core/async/cancelled.h"
#include "core/util/error.h"

#include <algorithm>

namespace ravolin {

namespace {

// An exception_ptr doesn't expose its type, so the error is rethrown and sorted by the catch
// clauses.
bool isStateError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const StateError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<std::chrono::milliseconds> RetryPolicy::delayBefore(int retry, const std::exception_ptr& error) const {
    if (retry >= maxRetries || isCancellation(error) || isStateError(error) || (retryIf && !retryIf(error))) {
        return std::nullopt;
    }
    // Doubled step by step, so that a long policy cannot overflow the shift.
    std::chrono::milliseconds delay = std::min(firstDelay, maxDelay);
    // With the defaults, retry 0 waits 200 ms, retry 3 waits 1600 ms and retry 5 reaches the 6400
    // ms cap.
    for (int step = 0; step < retry && delay < maxDelay; ++step) {
        delay = std::min(delay * 2, maxDelay);
    }
    return delay;
}

} // namespace ravolin
