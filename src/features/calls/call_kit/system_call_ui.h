#pragma once

#include "core/state/provider.h"
#include "features/calls/call_peer.h"
#include "features/calls/direct_call.h"
#include "features/calls/group_call.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace ravolin {

// What the platform's call UI is given for an incoming one-to-one call.
struct CallIncomingInfo {
    DirectCall call;
    std::optional<QString> callerName;
    std::optional<QString> callerAvatarUrl;
};

// What the platform's call UI is given for an incoming group call.
struct GroupCallIncomingInfo {
    GroupCall call;
    QString roomName;
    std::optional<QString> starterName;
    std::optional<QString> avatarUrl;
};

enum class SystemCallUiEventKind { shown, ringCheck, muted, ended, declined, answered };

// An action or report of the platform's call UI.
struct SystemCallUiEvent {
    SystemCallUiEventKind kind = SystemCallUiEventKind::shown;
    QString callId;
    bool group = false;
    // The caller of a one-to-one call, for shown.
    std::optional<CallPeer> caller;
    // For muted.
    bool muted = false;
};

// The platform's call UI, driven by the call controllers. They never wait for its
// operations and only log their failures.
class SystemCallUi : public QObject {
    Q_OBJECT
public:
    ~SystemCallUi() override = default;

    // True when the app shows incoming calls itself; the system UI is then not asked to.
    virtual bool appShowsIncomingCalls() const = 0;
    virtual QCoro::Task<> showIncomingCall(CallIncomingInfo info) = 0;
    virtual QCoro::Task<> showIncomingGroupCall(GroupCallIncomingInfo info) = 0;
    virtual QCoro::Task<> reportCallStarted(DirectCall call, CallPeer peer) = 0;
    virtual QCoro::Task<> reportGroupCallStarted(GroupCall call, QString roomName) = 0;
    virtual QCoro::Task<> reportConnected(QString callId) = 0;
    virtual QCoro::Task<> setMuted(QString callId, bool muted) = 0;
    virtual QCoro::Task<> endCall(QString callId) = 0;
    virtual QCoro::Task<> dismissIncoming(QString callId) = 0;

signals:
    void callEvent(const ravolin::SystemCallUiEvent& event);
};

// The desktop has no system call UI: the app shows incoming calls, every operation
// completes at once and no event ever comes.
class DesktopSystemCallUi final : public SystemCallUi {
    Q_OBJECT
public:
    bool appShowsIncomingCalls() const override { return true; }
    QCoro::Task<> showIncomingCall(CallIncomingInfo) override { co_return; }
    QCoro::Task<> showIncomingGroupCall(GroupCallIncomingInfo) override { co_return; }
    QCoro::Task<> reportCallStarted(DirectCall, CallPeer) override { co_return; }
    QCoro::Task<> reportGroupCallStarted(GroupCall, QString) override { co_return; }
    QCoro::Task<> reportConnected(QString) override { co_return; }
    QCoro::Task<> setMuted(QString, bool) override { co_return; }
    QCoro::Task<> endCall(QString) override { co_return; }
    QCoro::Task<> dismissIncoming(QString) override { co_return; }
};

inline const Provider<std::shared_ptr<SystemCallUi>> systemCallUiProvider{
    [](Ref&) -> std::shared_ptr<SystemCallUi> { return std::make_shared<DesktopSystemCallUi>(); }, "systemCallUiProvider"};

} // namespace ravolin
