#include "app/single_instance.h"
#include "app/start_up.h"
#include "core/async/run_task.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "support/app_host_double.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

// Runs claim() to its end, moving fake time while it waits between attempts; answers
// whether it holds the profile and how much fake time the hand-over took.
struct Claimed {
    bool held = false;
    std::chrono::milliseconds waited{0};
};

Claimed claim(SingleInstance& instance, test::FakeTime& time) {
    std::optional<bool> outcome;
    [](SingleInstance& instance, std::optional<bool>& outcome) -> QCoro::Task<> {
        outcome = co_await instance.claim();
    }(instance, outcome);
    std::chrono::milliseconds waited{0};
    while (!outcome && waited < 1min) {
        test::waitUntil([&] { return outcome.has_value(); }, 5ms);
        time.advance(10ms);
        waited += 10ms;
    }
    return Claimed{outcome.value_or(false), waited};
}

bool claimed(SingleInstance& instance, test::FakeTime& time) {
    return claim(instance, time).held;
}

// A profile folder in a temporary place, on fake time.
struct SingleInstanceTest : ::testing::Test {
    QTemporaryDir dir;
    test::FakeTime time;
    const QString profile = dir.filePath(QStringLiteral("profile"));
};

// A home of the test's own: the profile's folders lie under it.
struct OwnHome {
    OwnHome() {
        environment.set("HOME", dir.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }
    QTemporaryDir dir;
    test::ScopedEnvironment environment;
};

} // namespace

TEST_F(SingleInstanceTest, ALaterStartRaisesTheRunningOneAndEnds) {
    SingleInstance running(profile, time);
    int raised = 0;
    running.onRaiseRequested([&] { ++raised; });
    ASSERT_TRUE(claimed(running, time));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(profile).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    {
        SingleInstance later(profile, time);
        EXPECT_FALSE(claimed(later, time));
        EXPECT_EQ(raised, 1);
    }
    // Still the running one's: a third start is turned away too.
    SingleInstance third(profile, time);
    EXPECT_FALSE(claimed(third, time));
    EXPECT_EQ(raised, 2);
}

TEST_F(SingleInstanceTest, TheProfileIsFreeOnceTheRunningStartEndsOrDied) {
    {
        SingleInstance first(profile, time);
        ASSERT_TRUE(claimed(first, time));
    }
    SingleInstance next(profile, time);
    ASSERT_TRUE(claimed(next, time));

    // What a crashed start leaves: a lock naming a process that is gone, and its socket file.
    QTemporaryDir other;
    const QString crashed = other.filePath(QStringLiteral("profile"));
    QDir().mkpath(crashed);
    QFile lock(crashed + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147483646\nRavolin\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QFile(crashed + QStringLiteral("/instance.sock")).open(QIODevice::WriteOnly);
    SingleInstance afterCrash(crashed, time);
    int raised = 0;
    afterCrash.onRaiseRequested([&] { ++raised; });
    ASSERT_TRUE(claimed(afterCrash, time));
    SingleInstance later(crashed, time);
    EXPECT_FALSE(claimed(later, time));
    EXPECT_EQ(raised, 1);
}

TEST_F(SingleInstanceTest, ARunningStartThatCannotBeReachedStillKeepsTheProfile) {
    QDir().mkpath(profile);
    // Held, but nobody listens (a start between its lock and its socket, or a hung one).
    QLockFile held(profile + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(held.tryLock(0));

    test::LogCapture log;
    SingleInstance later(profile, time);
    const Claimed outcome = claim(later, time);
    EXPECT_FALSE(outcome.held);
    EXPECT_LE(outcome.waited, SingleInstance::kHandOverTimeout + 100ms);
    EXPECT_TRUE(log.contains(QStringLiteral("another start holds the profile and did not answer")));
}

TEST(SingleInstanceStart, ASecondDesktopStartOpensNothingOfTheProfile) {
    OwnHome home;
    test::RecordingHost first;
    runTask(startDesktopApp(first));
    ASSERT_NE(first.root, nullptr);

    test::RecordingHost second;
    EXPECT_THROW(runTask(startDesktopApp(second), 10s), AlreadyRunning);
    EXPECT_EQ(second.root, nullptr);
    EXPECT_EQ(first.raised, 1);
}
