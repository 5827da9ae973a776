#pragma once

#include "backend_clients.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_signal_channel.h"
#include "media_pair.h"

#include <QHash>
#include <memory>

namespace ravolin::test {

// The call frames of the test backend, carried in this process instead of over a socket:
// what the backend sends a user reaches that user's channel on a later turn, and what a
// channel sends reaches the backend the same way.
class BackendFrameBus {
public:
    explicit BackendFrameBus(testbackend::TestBackend& backend);

    class Channel;
    std::shared_ptr<Channel> channelFor(qint64 userId);

private:
    testbackend::TestBackend& m_backend;
    QHash<qint64, std::weak_ptr<Channel>> m_channels;
};

class BackendFrameBus::Channel final : public CallSignalChannel {
public:
    Channel(testbackend::TestBackend& backend, qint64 userId) : m_backend(backend), m_userId(userId) {}

    bool send(const QJsonObject& frame) override;
    bool isOnline() const override { return m_online; }
    void holdSocket(bool hold) override { m_held = hold; }

    // Drops or restores the socket: frames sent to it meanwhile are lost.
    void setOnline(bool online);
    void receive(const QJsonObject& frame);
    bool held() const { return m_held; }

private:
    testbackend::TestBackend& m_backend;
    qint64 m_userId;
    bool m_online = true;
    bool m_held = false;
};

// A signed-in user with a call controller on real media: its own API client, test tone
// and pipelines.
struct BackendCallClient {
    BackendClient client;
    std::shared_ptr<BackendFrameBus::Channel> channel;
    std::unique_ptr<CallController> controller;
    LevelMeter hears;

    BackendCallClient(testbackend::TestBackend& backend, BackendFrameBus& bus, const QString& email, int toneHz);
    // Watches the played level once the call's media exists.
    void watchMedia();
};

} // namespace ravolin::test
