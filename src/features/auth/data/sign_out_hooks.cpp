/*
 * Keeps the sign-out hooks in a list under ids counted up from 1, so removing one does not shift
 * the others' ids.
 */
#include "features/auth/data/sign_out_hooks.h"

namespace ravolin {

SignOutHooks::HookId SignOutHooks::add(Hook hook) {
    const HookId id = m_nextId++;
    m_hooks.append({id, std::move(hook)});
    return id;
}

void SignOutHooks::remove(HookId id) {
    m_hooks.removeIf([id](const auto& entry) { return entry.first == id; });
}

// Copies the hooks, so one that adds or removes hooks while running does not disturb the caller's
// loop.
QList<SignOutHooks::Hook> SignOutHooks::snapshot() const {
    QList<Hook> hooks;
    hooks.reserve(m_hooks.size());
    for (const auto& [id, hook] : m_hooks) {
        hooks.append(hook);
    }
    return hooks;
}

} // namespace ravolin
