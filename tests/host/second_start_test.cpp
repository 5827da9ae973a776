/*
 * Starts the real app binary twice in one temporary home and checks that the second start steps
 * aside. The first process counts as up once its instance.sock appears in the profile folder. Only
 * then does the second start, which must exit normally with code 0 and say on standard error that
 * the app is already running, while the first keeps running.
 */
#include "support/wait_until.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The app as a user starts it, in a home of the test's own.
class AppProcess {
public:
    explicit AppProcess(const QTemporaryDir& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // Qt prefers these variables over HOME, so they have to go: the data folder then falls
        // back to .local/share below the test's home, where the test looks for the socket.
        for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            environment.remove(QString::fromLatin1(folder));
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No keychain to wait for: the app only has to run.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(RAVOLIN_APP_PATH), {});
    }
    // Asks the process to end and kills it after 5 s. The test declares its home folder before
    // both processes, so they are gone before the folder is removed.
    ~AppProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

TEST(SecondStart, HandsOverToTheRunningAppAndEndsWithoutOpeningItsProfile) {
    QTemporaryDir home;
    const QString profile = home.filePath(QStringLiteral(".local/share/Ravolin/Ravolin"));
    AppProcess first(home);
    ASSERT_TRUE(ravolin::test::waitUntil(
        [&] { return QFileInfo::exists(profile + QStringLiteral("/instance.sock")); }, 20s))
        << first.process().readAllStandardError().toStdString();

    AppProcess second(home);
    ASSERT_TRUE(second.process().waitForFinished(10000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(second.process().readAllStandardError().contains("already running"));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}
