#pragma once

#include "core/async/lifetime.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMetaObject>
#include <memory>

namespace ravolin {

class CallController;
class CallPushInbox;
class CallPushSource;
class GroupCallController;
class SystemCallRegistry;
struct DirectCallPush;
struct GroupCallPush;

// Hands the calls that reach the app outside the chat socket to the call controllers:
// call push payloads (from the push source while the app runs, and the one the user
// opened through the inbox), the platform call UI's actions on them (a payload with
// "nativeAction", "coldStartCallKit" when the action started the app), and the calls the
// platform call UI already holds when the app starts. Group calls go to the group call
// controller, and are left alone without one. Failures are logged and change nothing.
class CallKitBridge {
public:
    CallKitBridge(std::shared_ptr<CallController> calls, std::shared_ptr<SystemCallRegistry> registry,
                  std::shared_ptr<GroupCallController> groupCalls = nullptr, std::shared_ptr<CallPushInbox> inbox = nullptr,
                  std::shared_ptr<CallPushSource> pushSource = nullptr);
    ~CallKitBridge();

    // Takes the payloads of the push source and of the inbox (one kept there is handled
    // now), then opens each call the platform call UI holds, one after the other,
    // answering those that were accepted there.
    QCoro::Task<> start();
    // Carries out one payload: opens a ringing call, answers, declines, ends or mutes it
    // on the platform's word, or stops a cancelled call from ringing. A cancelled call this
    // device does not know leaves the platform's list, unless it was accepted there.
    void handlePayload(const QJsonObject& payload);
    // Stops: nothing more is handled, and the inbox keeps what comes next.
    void dispose();

private:
    void handleNativeAction(const QString& action, const QJsonObject& payload, const QString& callId,
                            const DirectCallPush& push);
    void handleGroupPayload(const QJsonObject& payload, const GroupCallPush& push);
    bool isCurrentGroupCall(const QString& callId) const;
    QCoro::Task<> endInPlatformList(QString callId);

    std::shared_ptr<CallController> m_calls;
    std::shared_ptr<SystemCallRegistry> m_registry;
    std::shared_ptr<GroupCallController> m_groupCalls;
    std::shared_ptr<CallPushInbox> m_inbox;
    std::shared_ptr<CallPushSource> m_pushSource;
    QMetaObject::Connection m_pushes;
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
