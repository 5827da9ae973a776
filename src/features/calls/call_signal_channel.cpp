/*
 * Relays a shared CallFrameChannel to the call code: frames and online changes come in as signals,
 * while sends and the keep-alive hold pass straight down to the socket.
 */
#include "features/calls/call_signal_channel.h"

namespace ravolin {

CallSignalChannel::CallSignalChannel(std::shared_ptr<CallFrameChannel> socket)
    : m_socket(std::move(socket)), m_online(m_socket->isOnline()) {
    m_frames = QObject::connect(m_socket.get(), &CallFrameChannel::callFrame, this, &CallSignalChannel::callFrame);
    m_connection = QObject::connect(m_socket.get(), &CallFrameChannel::connectionChanged, this, [this] {
        const bool online = m_socket->isOnline();
        // Compared with the last announced state, so a connectionChanged that leaves isOnline() as
        // it was emits nothing.
        if (online != m_online) {
            m_online = online;
            emit onlineChanged(online);
        }
    });
}

CallSignalChannel::~CallSignalChannel() {
    QObject::disconnect(m_frames);
    QObject::disconnect(m_connection);
}

bool CallSignalChannel::send(const QJsonObject& frame) {
    return m_socket->sendIfOnline(frame);
}

bool CallSignalChannel::isOnline() const {
    return m_socket->isOnline();
}

void CallSignalChannel::holdSocket(bool hold) {
    m_socket->setKeepAlive(hold);
}

} // namespace ravolin
