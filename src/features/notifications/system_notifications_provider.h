#pragma once

#include "core/state/provider.h"
#include "platform/system_notifications.h"

#include <memory>

namespace ravolin {

// What stands in when the host registered no notification service: it never starts, so
// a notifier over it shows nothing.
class AbsentSystemNotifications final : public SystemNotifications {
public:
    QCoro::Task<> initialize(TapCallback) override {
        throw SystemNotificationsError(QStringLiteral("the host has no desktop notification service"));
        co_return;
    }
    QCoro::Task<> show(QString, QString, QString, QString) override {
        throw StateError(QStringLiteral("desktop notifications are not initialised"));
        co_return;
    }
    void closeAll() override {}
};

// The desktop's notification service; start-up puts in the one the host registered.
inline const Provider<std::shared_ptr<SystemNotifications>> systemNotificationsProvider{
    [](Ref&) -> std::shared_ptr<SystemNotifications> { return std::make_shared<AbsentSystemNotifications>(); },
    "systemNotificationsProvider"};

} // namespace ravolin
