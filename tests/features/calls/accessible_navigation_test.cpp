// The desktop's screen reader setting, read from a fake accessibility bus status served
// on a session-bus connection of its own, and followed as it changes.
#include "fake_accessibility_status.h"

#include "features/calls/accessible_navigation.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(ScreenReaderStatus, ReadsTheSettingThenFollowsItsChanges) {
    FakeAccessibilityStatus bus(true);
    if (!bus.isServing()) {
        GTEST_SKIP() << "no D-Bus session bus here: run under dbus-run-session";
    }
    ScreenReaderStatus status(QDBusConnection::sessionBus(), bus.service());
    QList<bool> heard;
    QObject::connect(&status, &ScreenReaderStatus::enabledChanged, &status, [&](bool on) { heard << on; });
    EXPECT_FALSE(status.enabled()) << "off until the bus answers";
    ASSERT_TRUE(waitUntil([&] { return status.enabled(); }, 5s));

    bus.announce(false);
    ASSERT_TRUE(waitUntil([&] { return !status.enabled(); }, 5s));
    bus.announce(true);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 3; }, 5s));
    EXPECT_EQ(heard, (QList<bool>{true, false, true}));
}

} // namespace
} // namespace ravolin::test
