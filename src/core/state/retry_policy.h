#pragma once

#include <chrono>
#include <exception>
#include <optional>

namespace ravolin {

// How an asynchronous provider (or async notifier) retries a failed build on the
// container's timer factory: at most maxRetries times, the first after firstDelay, each
// later one after twice the previous delay, up to maxDelay. A cancellation and a
// StateError (a programming error) are never retried; retryIf narrows it further.
struct RetryPolicy {
    // Retries after one failure; 0 never retries.
    int maxRetries = 10;
    // Wait before the first retry.
    std::chrono::milliseconds firstDelay{200};
    // Longest wait between two retries.
    std::chrono::milliseconds maxDelay{6400};
    // Whether a failure is worth retrying; null retries every other failure.
    bool (*retryIf)(const std::exception_ptr& error) = nullptr;

    static constexpr RetryPolicy never() { return RetryPolicy{.maxRetries = 0}; }

    // The wait before retry number `retry` (0 for the first) after error, or none when
    // the failure is not retried.
    std::optional<std::chrono::milliseconds> delayBefore(int retry, const std::exception_ptr& error) const;
};

} // namespace ravolin
