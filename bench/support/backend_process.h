#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <chrono>

namespace ravolin::bench {

// The argument that starts a benchmark program as the backend process.
inline constexpr char kServeBackend[] = "--serve-backend";

// Whether this run of the program is the backend process (its first argument is kServeBackend).
bool servesBackend(int argc, char** argv);

// The local backend in a process of its own, so that its work is not counted as the
// client's: this program started again with kServeBackend, which serves until it is
// ended, after printing what the client needs, one line each.
class BackendProcess {
public:
    // Starts it with options after kServeBackend and reads lineCount lines, waiting at
    // most timeout for each one.
    BackendProcess(int lineCount, std::chrono::milliseconds timeout, const QStringList& options = {});
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    // Ends it: terminated, so that the backend removes its temporary database on the way
    // out, and killed only when it does not end.
    void stop();

    // The lines it printed; empty when it did not print them all.
    const QList<QByteArray>& lines() const { return m_lines; }

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};

} // namespace ravolin::bench
