#include "chromium_peer.h"

#include <QStandardPaths>

namespace ravolin::test {

using namespace Qt::StringLiterals;

ChromiumPeer::~ChromiumPeer() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // Ended, not killed: a killed browser leaves its helper processes writing into the
    // profile folder after it is removed, which makes it again.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ChromiumPeer::open(const QUrl& url, const QStringList& extraArguments) {
    const QString program = QStandardPaths::findExecutable(u"chromium"_s);
    if (program.isEmpty() || !m_profile.isValid()) {
        return false;
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Without the loopback flag it gathers no candidates on 127.0.0.1, and with a
    // granted microphone it names its host candidates by address, not by mDNS name.
    m_process.start(program, QStringList{u"--headless=new"_s, u"--no-sandbox"_s, u"--disable-gpu"_s,
                                         u"--use-fake-device-for-media-stream"_s, u"--use-fake-ui-for-media-stream"_s,
                                         u"--allow-loopback-in-peer-connection"_s,
                                         u"--autoplay-policy=no-user-gesture-required"_s,
                                         u"--disable-features=WebRtcHideLocalIpsWithMdns"_s,
                                         u"--user-data-dir="_s + m_profile.path()} +
                                 extraArguments + QStringList{url.toString()});
    return m_process.waitForStarted(10000);
}

} // namespace ravolin::test
