#pragma once

#include <QJsonObject>
#include <QObject>

namespace ravolin {

// What the calls feature uses of the chat socket: the call frames that arrive, a way to
// send its own frames, and a hold that keeps the socket open while a call needs it. The
// chat repository is one; tests of the calls feature may use a fake.
class CallFrameChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sends frame at once when the socket is online and answers true; otherwise sends
    // nothing and answers false (nothing is queued for later).
    virtual bool sendIfOnline(const QJsonObject& frame) = 0;
    // While held, a pause of the app leaves the socket open; releasing the hold during
    // such a pause closes it. A hold set while the app is paused and the socket is down
    // connects again.
    virtual void setKeepAlive(bool hold) = 0;
    // The server has answered "ready" on the current socket.
    virtual bool isOnline() const = 0;

signals:
    // Each frame whose "type" begins with "call.", and each "error" frame whose "callId"
    // is a text, unchanged, in arrival order, on a later turn than its arrival. Only
    // frames after "ready" come; none after the repository was disposed.
    void callFrame(const QJsonObject& frame);
    // isOnline() may have changed.
    void connectionChanged();
};

} // namespace ravolin
