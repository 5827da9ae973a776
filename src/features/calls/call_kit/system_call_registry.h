#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// The platform's list of the calls its call UI holds, and its settings for them.
class SystemCallRegistry {
public:
    virtual ~SystemCallRegistry() = default;

    // Asks the platform to open its setting for full-screen call notifications.
    virtual QCoro::Task<> openFullScreenSetting() = 0;
};

// The desktop has no system call list, and no full-screen call setting to open.
class DesktopSystemCallRegistry final : public SystemCallRegistry {
public:
    QCoro::Task<> openFullScreenSetting() override { co_return; }
};

inline const Provider<std::shared_ptr<SystemCallRegistry>> systemCallRegistryProvider{
    [](Ref&) -> std::shared_ptr<SystemCallRegistry> { return std::make_shared<DesktopSystemCallRegistry>(); },
    "systemCallRegistryProvider"};

} // namespace ravolin
