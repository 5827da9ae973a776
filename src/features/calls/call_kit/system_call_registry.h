#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace ravolin {

// A call the platform's call UI holds.
struct SystemCallEntry {
    QString id;
    std::optional<QString> callerName;
    std::optional<QString> avatarUrl;
    bool accepted = false;
    // "group" ("1" for a group call), "peerId", "starterName".
    QVariantMap extra;
};

// The platform's list of the calls its call UI holds, and its settings for them.
class SystemCallRegistry {
public:
    virtual ~SystemCallRegistry() = default;

    virtual QCoro::Task<QList<SystemCallEntry>> activeCalls() = 0;
    // Removes the call from the platform's list (and its UI).
    virtual QCoro::Task<> endCall(QString callId) = 0;
    // Asks the platform to open its setting for full-screen call notifications.
    virtual QCoro::Task<> openFullScreenSetting() = 0;
};

// The desktop has no system call list: it holds no call, there is none to end, and no
// full-screen call setting to open.
class DesktopSystemCallRegistry final : public SystemCallRegistry {
public:
    QCoro::Task<QList<SystemCallEntry>> activeCalls() override { co_return {}; }
    QCoro::Task<> endCall(QString) override { co_return; }
    QCoro::Task<> openFullScreenSetting() override { co_return; }
};

inline const Provider<std::shared_ptr<SystemCallRegistry>> systemCallRegistryProvider{
    [](Ref&) -> std::shared_ptr<SystemCallRegistry> { return std::make_shared<DesktopSystemCallRegistry>(); },
    "systemCallRegistryProvider"};

} // namespace ravolin
