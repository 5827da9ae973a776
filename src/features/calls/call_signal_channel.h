#pragma once

#include <QJsonObject>
#include <QObject>

namespace ravolin {

// The calls' way onto the chat socket: call frames go out while it is online, the
// frames it routes to calls come in, and a hold keeps it open while a call needs it.
class CallSignalChannel : public QObject {
    Q_OBJECT
public:
    ~CallSignalChannel() override = default;

    // Sends frame when the socket is online and answers true; otherwise drops it and
    // answers false.
    virtual bool send(const QJsonObject& frame) = 0;
    virtual bool isOnline() const = 0;
    virtual void holdSocket(bool hold) = 0;

signals:
    // Emitted only when the online state changes, never for the state it starts in.
    void onlineChanged(bool online);
    // A frame whose type begins with "call.", or an "error" frame with a "callId".
    void callFrame(const QJsonObject& frame);
};

} // namespace ravolin
