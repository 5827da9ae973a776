#pragma once

#include "core/async/cancel_token.h"
#include "core/net/refresh_token_store.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ravolin {

class SecureStore;

// The one key the app keeps in the secure store.
inline const QString kRefreshTokenKey = QStringLiteral("refresh_token");

// The refresh token in the platform's secure store. After every write or delete it
// tells its listeners the new value (none after a delete).
class TokenStore final : public RefreshTokenStore {
public:
    using Listener = std::function<void(const std::optional<QString>& refreshToken)>;

    explicit TokenStore(std::shared_ptr<SecureStore> store);

    // The stored refresh token or none; a store failure propagates.
    QCoro::Task<std::optional<QString>> readStoredRefreshToken() override;
    QCoro::Task<> writeRefreshToken(QString refreshToken) override;
    QCoro::Task<> deleteRefreshToken() override;

    // The returned function removes the listener; it is safe to call at any time.
    CancelToken::Unlink listen(Listener listener);

private:
    struct Listeners {
        quint64 nextId = 0;
        std::map<quint64, Listener> byId;
        void tell(const std::optional<QString>& value) const;
    };

    std::shared_ptr<SecureStore> m_store;
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
};

// The platform's secure store: start-up puts the host's keychain plug-in here (tests, a
// store in memory).
inline const Provider<std::shared_ptr<SecureStore>> secureStoreProvider =
    Provider<std::shared_ptr<SecureStore>>::mustBeOverridden("secureStoreProvider");

// The refresh-token store over the secure store.
inline const Provider<std::shared_ptr<TokenStore>> tokenStoreProvider{
    [](Ref& ref) { return std::make_shared<TokenStore>(ref.read(secureStoreProvider)); }, "tokenStoreProvider"};

} // namespace ravolin
