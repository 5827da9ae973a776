#pragma once

#include "core/util/error.h"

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

} // namespace ravolin
