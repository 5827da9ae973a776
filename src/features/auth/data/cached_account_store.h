#pragma once

#include "core/state/provider.h"
#include "features/auth/data/user_account.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace ravolin {

class KeyValueStore;

// The last known account, kept so that the app can start signed in while offline.
// This base keeps nothing; start-up puts the key-value store's variant in its place.
class CachedAccountStore {
public:
    virtual ~CachedAccountStore() = default;

    virtual QCoro::Task<std::optional<UserAccount>> read();
    virtual QCoro::Task<> write(UserAccount account);
    virtual QCoro::Task<> remove();
};

// Keeps the account as JSON text under "auth.me".
class KeyValueCachedAccountStore final : public CachedAccountStore {
public:
    explicit KeyValueCachedAccountStore(std::shared_ptr<KeyValueStore> store);

    // An unreadable copy is logged and counts as none.
    QCoro::Task<std::optional<UserAccount>> read() override;
    QCoro::Task<> write(UserAccount account) override;
    QCoro::Task<> remove() override;

private:
    std::shared_ptr<KeyValueStore> m_store;
};

// The cached account; start-up installs the key-value variant.
inline const Provider<std::shared_ptr<CachedAccountStore>> cachedAccountStoreProvider{
    [](Ref&) { return std::make_shared<CachedAccountStore>(); }, "cachedAccountStoreProvider"};

} // namespace ravolin
