#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <memory>

namespace ravolin {

// Work that must still talk to the backend with the old session before an explicit
// sign-out logs out (the device's push token is unregistered this way). A component
// adds its hook when it is created and removes it, by the id it got, when disposed.
class SignOutHooks {
public:
    using Hook = std::function<QCoro::Task<>()>;
    using HookId = quint64;

    HookId add(Hook hook);
    void remove(HookId id);

    // The hooks registered now, in the order of registration.
    QList<Hook> snapshot() const;

private:
    QList<std::pair<HookId, Hook>> m_hooks;
    HookId m_nextId = 1;
};

inline const Provider<std::shared_ptr<SignOutHooks>> signOutHooksProvider{[](Ref&) { return std::make_shared<SignOutHooks>(); },
                                                                           "signOutHooksProvider"};

} // namespace ravolin
