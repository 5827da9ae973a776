#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace ravolin::bench {

// CPU time of the whole process, every thread included, in seconds: unlike the wall
// time, other work on a busy machine does not move it.
double processCpuSeconds();

// CPU time of the programs this one has started and waited for, every thread, in seconds.
double finishedChildrenCpuSeconds();

// When a start-up run reached its first painted frame and its first real screen, in
// seconds from just before the process was started.
struct StartupMoments {
    double firstFrame = 0;
    double firstScreen = 0;
};

// Starts program (offscreen, RAVOLIN_EXIT_ON_FIRST_SCREEN set, in environment), reads
// the moments it prints ("first-frame <ns>", "first-screen <ns>" on the monotonic
// clock) and waits for it to end. None, with the reason in failure, when it ends
// without both or with an error.
std::optional<StartupMoments> runToFirstScreen(const QString& program, QProcessEnvironment environment, QString& failure);

// A desktop session of the benchmark's own, as the app meets on a desktop: a profile in
// a temporary folder, a private session bus and an unlocked keyring on it, so that runs
// neither touch the user's data nor depend on what the machine runs.
class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Why the session could not be set up; empty when it was.
    const QString& failure() const { return m_failure; }
    const QProcessEnvironment& environment() const { return m_environment; }
    // Sets a variable of the programs' environment.
    void setVariable(const QString& name, const QString& value) { m_environment.insert(name, value); }
    QString profileFolder() const { return m_profile.path(); }

private:
    void start();

    QTemporaryDir m_profile;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_keyring;
    QString m_failure;
};

double median(std::vector<double> values);

} // namespace ravolin::bench
