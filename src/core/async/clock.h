#pragma once

#include <QDateTime>

namespace ravolin {

// The app's source of the current time; tests put a fake in its place.
class Clock {
public:
    virtual ~Clock() = default;
    // The current time in UTC.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace ravolin
