#pragma once

#include "core/util/error.h"

#include <exception>
#include <vector>

namespace ravolin {

// An await that ended because its cancel token fired; the message is the token's reason.
class Cancelled : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("Cancelled"); }
    const QString& reason() const { return message(); }
};

// An await through a Lifetime whose owner is gone. It unwinds the coroutine without
// touching the owner again; detach() and the screens' guards let it pass silently.
class LifetimeEnded final : public Cancelled {
public:
    LifetimeEnded() : Cancelled(QStringLiteral("owner gone")) {}
    QString typeName() const override { return QStringLiteral("LifetimeEnded"); }
};

// An await that did not end within its time limit.
class TimedOut : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("TimedOut"); }
};

// A test of a caught failure for a kind of cancellation that core/async cannot name (a
// cancelled backend call, say); registered once, at start-up, by the layer that owns the type.
using CancellationTest = bool (*)(const std::exception_ptr& error);

namespace detail {
inline std::vector<CancellationTest>& cancellationTests() {
    static std::vector<CancellationTest> tests;
    return tests;
}
} // namespace detail

// Adds test to what isCancellation asks; answers true, so that a static initializer can call it.
inline bool registerCancellation(CancellationTest test) {
    detail::cancellationTests().push_back(test);
    return true;
}

// Whether error says the work was called off rather than that it failed: Cancelled
// (LifetimeEnded too) or anything a registered test recognises. Nobody retries or
// reports a cancellation.
inline bool isCancellation(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
    }
    for (CancellationTest test : detail::cancellationTests()) {
        if (test(error)) {
            return true;
        }
    }
    return false;
}

} // namespace ravolin
