#include "backend_call_client.h"

#include "calls/calls_area.h"
#include "core/async/microtask.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_media_session.h"
#include "features/calls/calls_api.h"
#include "features/calls/media/gst_web_rtc_stack.h"

namespace ravolin::test {

BackendFrameBus::BackendFrameBus(testbackend::TestBackend& backend) : m_backend(backend) {
    backend.calls().setFrameSender([this](qint64 userId, const QJsonObject& frame) {
        postMicrotask([channel = m_channels.value(userId), frame] {
            if (const auto open = channel.lock()) {
                open->receive(frame);
            }
        });
    });
}

std::shared_ptr<BackendFrameBus::Channel> BackendFrameBus::channelFor(qint64 userId) {
    auto channel = std::make_shared<Channel>(m_backend, userId);
    m_channels.insert(userId, channel);
    return channel;
}

bool BackendFrameBus::Channel::send(const QJsonObject& frame) {
    if (!m_online) {
        return false;
    }
    if (const auto error = m_backend.calls().handleClientFrame(m_userId, frame)) {
        postMicrotask([this, error = *error] { receive(error); });
    }
    return true;
}

void BackendFrameBus::Channel::setOnline(bool online) {
    if (online != m_online) {
        m_online = online;
        emit onlineChanged(online);
    }
}

void BackendFrameBus::Channel::receive(const QJsonObject& frame) {
    if (m_online) {
        emit callFrame(frame);
    }
}

BackendCallClient::BackendCallClient(testbackend::TestBackend& backend, BackendFrameBus& bus, const QString& email, int toneHz)
    : client(BackendClient::signIn(backend, email)), channel(bus.channelFor(client.user.id)) {
    auto timers = std::make_shared<QtTimerFactory>();
    CallController::Collaborators collaborators;
    collaborators.myUserId = client.user.id;
    collaborators.api = std::make_shared<CallsApi>(client.api);
    collaborators.channel = channel;
    collaborators.mediaOpener =
        std::make_shared<CallMediaOpener>(std::make_shared<GstWebRtcStack>(testToneSettings(toneHz)), timers);
    collaborators.systemUi = std::make_shared<DesktopSystemCallUi>();
    collaborators.timers = timers;
    collaborators.clock = std::make_shared<SystemClock>();
    controller = std::make_unique<CallController>(std::move(collaborators));
}

void BackendCallClient::watchMedia() {
    if (controller->media()) {
        hears.watch(*controller->media());
    }
}

} // namespace ravolin::test
