/*
 * Starts this same executable again as a child that serves the backend, and collects the lines it
 * prints on standard output. The constructor blocks until those lines have come or a wait fails,
 * and the destructor ends the child through stop().
 */
#include "support/backend_process.h"

#include <QCoreApplication>
#include <cstring>

namespace ravolin::bench {

namespace {

// How long the backend may take to end once asked.
constexpr int kStopMs = 10'000;

} // namespace

bool servesBackend(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], kServeBackend) == 0;
}

BackendProcess::BackendProcess(int lineCount, std::chrono::milliseconds timeout, const QStringList& options) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(kServeBackend)} + options);
    QList<QByteArray> lines;
    while (lines.size() < lineCount && m_process.waitForReadyRead(int(timeout.count()))) {
        while (m_process.canReadLine() && lines.size() < lineCount) {
            lines << m_process.readLine().trimmed();
        }
    }
    // A timeout or an early exit leaves fewer lines than asked for; m_lines then stays empty, so a
    // caller never works with a partial set.
    if (lines.size() == lineCount) {
        m_lines = lines;
    }
}

BackendProcess::~BackendProcess() {
    stop();
}

void BackendProcess::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kStopMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

} // namespace ravolin::bench
