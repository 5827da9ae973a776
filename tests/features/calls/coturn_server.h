#pragma once

#include "features/calls/ice_config.h"

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace ravolin::test {

// Debian's coturn on 127.0.0.1 with long-term credentials, for relay-only calls.
class CoturnServer {
public:
    CoturnServer();
    ~CoturnServer();

    // False when turnserver is not installed or did not come up. Up means it answers a
    // STUN Binding request on its port: it prints that it is ready before its listening
    // threads serve anything, and they never do while one of them cannot bind.
    bool start();
    // Relay-only ICE servers of this server.
    IceConfig relayIce() const;
    const QString& credential() const { return m_credential; }
    // Stops and resumes the process: the relayed path breaks and comes back with its
    // allocations.
    void pause();
    void resume();

private:
    // Starts program on a free port; false when it did not come up there.
    bool startOnFreePort(const QString& program);
    bool answersBinding();
    void stop();

    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_credential;
};

} // namespace ravolin::test
