#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace ravolin::test {

namespace {
// How often a waiting loop wakes up to look at its condition.
constexpr std::chrono::milliseconds kWakeInterval{5};
} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QTimer wake;
    wake.start(kWakeInterval);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace ravolin::test
