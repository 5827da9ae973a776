#include "coturn_server.h"

#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUdpSocket>
#include <QtEndian>

#include <signal.h>

namespace ravolin::test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Ports tried: one taken by another process between its probe and the server's bind
// keeps the server from serving.
constexpr int kStartAttempts = 3;
// How long a started server may take to answer its first Binding request.
constexpr auto kStartLimit = 10s;
// How often the Binding request is sent again while no answer came.
constexpr qint64 kBindingResendMs = 200;
// STUN's fixed header: type, length, magic cookie, transaction id.
constexpr quint16 kBindingRequest = 0x0001;
constexpr quint16 kBindingSuccess = 0x0101;
constexpr quint32 kMagicCookie = 0x2112A442;
constexpr qsizetype kHeaderSize = 20;

// A UDP port nobody uses now on the loopback address.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

QByteArray bindingRequest(const QByteArray& transaction) {
    QByteArray request(8, '\0');
    qToBigEndian(kBindingRequest, request.data());
    qToBigEndian(kMagicCookie, request.data() + 4);
    return request + transaction;
}

bool isBindingSuccess(const QByteArray& datagram, const QByteArray& transaction) {
    return datagram.size() >= kHeaderSize && qFromBigEndian<quint16>(datagram.constData()) == kBindingSuccess &&
           datagram.mid(8, 12) == transaction;
}

} // namespace

CoturnServer::CoturnServer() : m_credential(u"cred:%1/+@&"_s.arg(QRandomGenerator::system()->generate())) {}

CoturnServer::~CoturnServer() {
    stop();
}

bool CoturnServer::start() {
    const QString program = QStandardPaths::findExecutable(u"turnserver"_s);
    if (program.isEmpty()) {
        return false;
    }
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (startOnFreePort(program)) {
            return true;
        }
        stop();
    }
    return false;
}

bool CoturnServer::startOnFreePort(const QString& program) {
    m_port = freeUdpPort();
    const int relayBase = 50000 + int(QRandomGenerator::system()->bounded(10000));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // UDP only, as the tests' ICE servers say: its TCP listener would bind the same port
    // number, which nothing found free.
    m_process.start(program, {u"-n"_s, u"--listening-ip=127.0.0.1"_s, u"--relay-ip=127.0.0.1"_s,
                              u"--listening-port=%1"_s.arg(m_port), u"--min-port=%1"_s.arg(relayBase),
                              u"--max-port=%1"_s.arg(relayBase + 200), u"--lt-cred-mech"_s,
                              u"--user=ravolin:"_s + m_credential, u"--realm=ravolin.test"_s, u"--no-tcp"_s,
                              u"--no-tls"_s, u"--no-dtls"_s, u"--no-cli"_s, u"--allow-loopback-peers"_s,
                              u"--log-file=stdout"_s, u"--pidfile="_s + m_folder.filePath(u"turnserver.pid"_s),
                              u"--userdb="_s + m_folder.filePath(u"turndb"_s)});
    return m_process.waitForStarted() && answersBinding();
}

bool CoturnServer::answersBinding() {
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 0);
    QByteArray transaction(12, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(transaction.data()), 3);
    QElapsedTimer sinceSent;
    bool answered = false;
    const bool ended = waitUntil(
        [&] {
            while (client.hasPendingDatagrams()) {
                const QByteArray datagram = client.receiveDatagram().data();
                answered = answered || isBindingSuccess(datagram, transaction);
            }
            if (answered || m_process.state() == QProcess::NotRunning) {
                return true;
            }
            if (!sinceSent.isValid() || sinceSent.elapsed() >= kBindingResendMs) {
                client.writeDatagram(bindingRequest(transaction), QHostAddress::LocalHost, m_port);
                sinceSent.start();
            }
            return false;
        },
        kStartLimit);
    return ended && answered;
}

void CoturnServer::stop() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    resume();
    m_process.kill();
    m_process.waitForFinished(5000);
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
