#pragma once

#include "features/chat/data/call_frame_channel.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <memory>

namespace ravolin {

// The calls' way onto the chat socket: call frames go out while it is online, the frames
// its dispatcher routes to calls come in, and a hold keeps it open while a call needs it.
class CallSignalChannel final : public QObject {
    Q_OBJECT
public:
    explicit CallSignalChannel(std::shared_ptr<CallFrameChannel> socket);
    ~CallSignalChannel() override;

    // Sends frame when the socket is online and answers true; otherwise drops it and
    // answers false.
    bool send(const QJsonObject& frame);
    bool isOnline() const;
    void holdSocket(bool hold);

signals:
    // Emitted only when the online state changes, never for the state it starts in.
    void onlineChanged(bool online);
    // A frame whose type begins with "call.", or an "error" frame with a "callId".
    void callFrame(const QJsonObject& frame);

private:
    std::shared_ptr<CallFrameChannel> m_socket;
    bool m_online;
    QMetaObject::Connection m_frames;
    QMetaObject::Connection m_connection;
};

} // namespace ravolin
