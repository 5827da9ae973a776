#include "coturn_server.h"

#include "support/wait_until.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUdpSocket>

#include <signal.h>

namespace ravolin::test {

using namespace Qt::StringLiterals;

namespace {

// A UDP port nobody uses now on the loopback address.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

CoturnServer::CoturnServer() : m_credential(u"cred:%1/+@&"_s.arg(QRandomGenerator::system()->generate())) {}

CoturnServer::~CoturnServer() {
    if (m_process.state() != QProcess::NotRunning) {
        resume();
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CoturnServer::start() {
    const QString program = QStandardPaths::findExecutable(u"turnserver"_s);
    if (program.isEmpty()) {
        return false;
    }
    m_port = freeUdpPort();
    const int relayBase = 50000 + int(QRandomGenerator::system()->bounded(10000));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {u"-n"_s, u"--listening-ip=127.0.0.1"_s, u"--relay-ip=127.0.0.1"_s,
                              u"--listening-port=%1"_s.arg(m_port), u"--min-port=%1"_s.arg(relayBase),
                              u"--max-port=%1"_s.arg(relayBase + 200), u"--lt-cred-mech"_s,
                              u"--user=ravolin:"_s + m_credential, u"--realm=ravolin.test"_s, u"--no-tls"_s, u"--no-dtls"_s,
                              u"--no-cli"_s, u"--allow-loopback-peers"_s, u"--log-file=stdout"_s,
                              u"--pidfile="_s + m_folder.filePath(u"turnserver.pid"_s),
                              u"--userdb="_s + m_folder.filePath(u"turndb"_s)});
    QByteArray output;
    return waitUntil(
        [&] {
            output += m_process.readAll();
            return output.contains("Total General servers") || m_process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(10)) &&
           m_process.state() == QProcess::Running;
}

IceConfig CoturnServer::relayIce() const {
    return IceConfig{{u"turn:127.0.0.1:%1?transport=udp"_s.arg(m_port)}, u"ravolin"_s, m_credential, true};
}

void CoturnServer::pause() {
    ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void CoturnServer::resume() {
    ::kill(pid_t(m_process.processId()), SIGCONT);
}

} // namespace ravolin::test
