#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// The system's push notifications. The desktop build has none: this service has no
// token, asks for no permission and has nothing shown to clear.
class PushService {
public:
    virtual ~PushService() = default;

    // Removes the notifications the service has shown.
    virtual QCoro::Task<> clearNotifications() { co_return; }
};

inline const Provider<std::shared_ptr<PushService>> pushServiceProvider{[](Ref&) { return std::make_shared<PushService>(); },
                                                                         "pushServiceProvider"};

} // namespace ravolin
