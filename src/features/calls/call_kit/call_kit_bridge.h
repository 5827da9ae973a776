#pragma once

#include "core/async/lifetime.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <memory>

namespace ravolin {

class CallController;
class SystemCallRegistry;
struct DirectCallPush;

// Hands the calls that reach the app outside the chat socket to the one-to-one call
// controller: call push payloads, the platform call UI's actions on them (a payload with
// "nativeAction", "coldStartCallKit" when the action started the app), and the calls the
// platform call UI already holds when the app starts. A group call push is not the
// one-to-one controller's: it is left alone. Failures are logged and change nothing.
class CallKitBridge {
public:
    CallKitBridge(std::shared_ptr<CallController> calls, std::shared_ptr<SystemCallRegistry> registry);
    ~CallKitBridge();

    // Opens each call the platform call UI holds, one after the other, answering those
    // that were accepted there.
    QCoro::Task<> start();
    // Carries out one payload: opens a ringing call, answers, declines, ends or mutes it
    // on the platform's word, or stops a cancelled call from ringing. A cancelled call this
    // device does not know leaves the platform's list, unless it was accepted there.
    void handlePayload(const QJsonObject& payload);
    // Stops: nothing more is handled.
    void dispose();

private:
    void handleNativeAction(const QString& action, const QJsonObject& payload, const QString& callId,
                            const DirectCallPush& push);
    QCoro::Task<> endInPlatformList(QString callId);

    std::shared_ptr<CallController> m_calls;
    std::shared_ptr<SystemCallRegistry> m_registry;
    Lifetime m_lifetime;
};

// The bridge of the signed-in session, started; none while signed out. It is disposed
// with the provider. The app root keeps it alive.
extern const Provider<std::shared_ptr<CallKitBridge>> callKitBridgeProvider;

// Registers the device's VoIP push token for calls that ring while the app is closed.
class VoipTokenRegistrar {
public:
    virtual ~VoipTokenRegistrar() = default;
    virtual void start() = 0;
};

// The desktop has no VoIP push: there is no registrar, and no token is registered.
inline const Provider<std::shared_ptr<VoipTokenRegistrar>> voipTokenRegistrarProvider{
    [](Ref&) { return std::shared_ptr<VoipTokenRegistrar>(); }, "voipTokenRegistrarProvider"};

} // namespace ravolin
