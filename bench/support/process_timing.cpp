/*
 * Measures CPU time of processes and how long a program takes to show its first frame and screen.
 * DesktopSession prepares a private profile, then a message bus, then a keyring on that bus; each
 * step needs the one before it, and a failure is kept as text in m_failure. runToFirstScreen runs
 * a program to its end under a given environment and turns the clock stamps it printed into
 * seconds since its launch.
 */
#include "support/process_timing.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <sys/resource.h>

namespace ravolin::bench {

// Counts the threads of this process together but not its children, which
// finishedChildrenCpuSeconds covers.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The system adds a child's time only once it has ended and been waited for, so a child still
// running contributes nothing. The sum is user plus system time.
double finishedChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

namespace {

// How long one start may take before the run counts as failed.
constexpr int kRunLimitMs = 30'000;
// How long the session's bus and keyring may take to come up.
constexpr int kSessionLimitMs = 10'000;

// Nanoseconds of the steady clock. runToFirstScreen subtracts this from stamps printed by another
// process, so that process must use the same clock and unit.
qint64 monotonicNow() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Looks for a line of exactly a name and a number, such as "first-frame 1500", and returns the
// first that parses. Other output is skipped, and so is a matching line whose number is malformed.
std::optional<qint64> momentOf(const QByteArray& output, QByteArrayView name) {
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2 && parts[0] == name) {
            bool ok = false;
            const qint64 value = parts[1].toLongLong(&ok);
            if (ok) {
                return value;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<StartupMoments> runToFirstScreen(const QString& program, QProcessEnvironment environment, QString& failure) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("RAVOLIN_EXIT_ON_FIRST_SCREEN"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    // Taken before the launch, so that creating the process and loading the program count as
    // startup time.
    const qint64 start = monotonicNow();
    process.start(program, {});
    // A program that cannot start, crashes, exits with an error or exceeds the limit fails here.
    // Waiting after kill() reaps the child, so it does not run on beside the next measurement.
    if (!process.waitForFinished(kRunLimitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        failure = program + QStringLiteral(" did not reach its first screen");
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const QByteArray output = process.readAllStandardOutput();
    const std::optional<qint64> frame = momentOf(output, "first-frame");
    const std::optional<qint64> screen = momentOf(output, "first-screen");
    if (!frame || !screen) {
        failure = program + QStringLiteral(" did not report its first frame and screen");
        return std::nullopt;
    }
    // A start at 1,000,000,000 and a frame at 1,250,000,000 give 0.25 seconds.
    return StartupMoments{double(*frame - start) / 1e9, double(*screen - start) / 1e9};
}

DesktopSession::DesktopSession() {
    if (!m_profile.isValid()) {
        m_failure = QStringLiteral("no temporary folder for the profile");
        return;
    }
    start();
}

void DesktopSession::start() {
    const QDir profile(m_profile.path());
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), profile.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = profile.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        // The XDG rules require the runtime folder to be accessible to its owner alone; the other
        // folders get the same mode.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QString::fromLatin1(name), folder);
    }

    m_bus = std::make_unique<QProcess>();
    m_bus->setProcessEnvironment(m_environment);
    m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus->waitForReadyRead(kSessionLimitMs)) {
        m_failure = QStringLiteral("dbus-daemon did not start");
        return;
    }
    const QString address = QString::fromUtf8(m_bus->readLine()).trimmed();
    // Set before the keyring receives its copy of the environment, so that it registers on this
    // private bus and not on the one of the user's desktop.
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(m_environment);
    m_keyring->setProcessChannelMode(QProcess::MergedChannels);
    m_keyring->start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    // An empty password unlocks the new login keyring.
    m_keyring->waitForStarted(kSessionLimitMs);
    m_keyring->write("\n");
    m_keyring->waitForBytesWritten(kSessionLimitMs);
    // The daemon reads the password until the end of input, so the channel has to be closed for it
    // to go on.
    m_keyring->closeWriteChannel();
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("startup-bench"));
    QElapsedTimer waited;
    waited.start();
    // A started daemon has not yet claimed its bus name, hence the polling. interface() is null
    // without a connection, so a failed connect also ends at the time limit.
    while (!bus.interface() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
        if (waited.elapsed() > kSessionLimitMs || m_keyring->state() == QProcess::NotRunning) {
            m_failure = QStringLiteral("gnome-keyring-daemon did not start");
            break;
        }
        QThread::msleep(20);
    }
    // Frees the connection name for a later session in the same process.
    QDBusConnection::disconnectFromBus(QStringLiteral("startup-bench"));
}

// The keyring goes first because it is a client of the bus. Either pointer is null when the setup
// gave up before creating that process.
DesktopSession::~DesktopSession() {
    for (QProcess* process : {m_keyring.get(), m_bus.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(kSessionLimitMs)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
}

// Sorts a copy, so the caller's order stays. The values 3, 1, 2 give 2; an even count averages the
// middle two, so 1, 2, 3, 10 give 2.5.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace ravolin::bench
