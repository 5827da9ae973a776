#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

class KeyValueStore;

// Whether user data may still be on disk: set at sign-in, cleared when a wipe has
// finished while nobody is signed in. This base keeps it in memory only; start-up
// puts the key-value store's variant in its place so that it survives a restart.
class CleanupPendingFlag {
public:
    virtual ~CleanupPendingFlag() = default;

    virtual bool get() const { return m_value; }
    virtual QCoro::Task<> set(bool value);

private:
    bool m_value = false;
};

// Kept under "auth.cleanupPending": true is stored, false removes the key.
class KeyValueCleanupPendingFlag final : public CleanupPendingFlag {
public:
    explicit KeyValueCleanupPendingFlag(std::shared_ptr<KeyValueStore> store);

    bool get() const override;
    QCoro::Task<> set(bool value) override;

private:
    std::shared_ptr<KeyValueStore> m_store;
};

// The cleanup flag; start-up installs the key-value variant.
inline const Provider<std::shared_ptr<CleanupPendingFlag>> cleanupPendingFlagProvider{
    [](Ref&) { return std::make_shared<CleanupPendingFlag>(); }, "cleanupPendingFlagProvider"};

} // namespace ravolin
