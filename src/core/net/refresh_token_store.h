#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// Where the API client keeps the session's refresh token between runs. The auth feature
// implements it on the platform's secure store; start-up puts that in.
class RefreshTokenStore {
public:
    virtual ~RefreshTokenStore() = default;

    // The stored refresh token or none; a store failure propagates.
    virtual QCoro::Task<std::optional<QString>> readStoredRefreshToken() = 0;
    virtual QCoro::Task<> writeRefreshToken(QString refreshToken) = 0;
    virtual QCoro::Task<> deleteRefreshToken() = 0;
};

inline const Provider<std::shared_ptr<RefreshTokenStore>> refreshTokenStoreProvider =
    Provider<std::shared_ptr<RefreshTokenStore>>::mustBeOverridden("refreshTokenStoreProvider");

} // namespace ravolin
