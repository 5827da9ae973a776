#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// The count on the app's icon. The desktop build shows none, so clearing it does nothing.
class AppBadge {
public:
    virtual ~AppBadge() = default;

    virtual QCoro::Task<> clear() { co_return; }
};

inline const Provider<std::shared_ptr<AppBadge>> appBadgeProvider{[](Ref&) { return std::make_shared<AppBadge>(); },
                                                                   "appBadgeProvider"};

} // namespace ravolin
