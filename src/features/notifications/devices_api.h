#pragma once

#include "core/net/api_client.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// The backend's record of the device's push tokens. Failures are ApiError.
class DevicesApi {
public:
    explicit DevicesApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    // PUT /v1/devices with the token, its platform, its kind (only when given) and what
    // the app can do ("caps").
    QCoro::Task<> registerToken(QString token, QString platform, std::optional<QString> kind = std::nullopt) const;
    // DELETE /v1/devices with the token.
    QCoro::Task<> unregisterToken(QString token) const;

private:
    std::shared_ptr<ApiClient> m_api;
};

inline const Provider<std::shared_ptr<DevicesApi>> devicesApiProvider{
    [](Ref& ref) { return std::make_shared<DevicesApi>(ref.read(apiClientProvider)); }, "devicesApiProvider"};

} // namespace ravolin
