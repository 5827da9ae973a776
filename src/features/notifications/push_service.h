#pragma once

#include "core/settings/push_permission_access.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace ravolin {

// The system's push messaging: the device's token and its renewals, the notifications the
// user opened, permission, and the channels notifications are filed in. Payloads are the
// data maps of the notifications.
class PushService : public QObject {
    Q_OBJECT
public:
    ~PushService() override = default;

    // The device's push token, or none.
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    // The platform name the token is registered with, or none.
    virtual std::optional<QString> platformName() const = 0;
    // The payload of the notification that launched the app, or none.
    virtual QCoro::Task<std::optional<QJsonObject>> launchPayload() = 0;
    virtual QCoro::Task<> createMessagesChannel() = 0;
    virtual QCoro::Task<> createSocialChannel() = 0;
    // Removes the notifications the service has shown.
    virtual QCoro::Task<> clearNotifications() = 0;
    virtual QCoro::Task<PushAuthorization> permissionStatus() = 0;
    // Asks the user; true when permission was granted.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Opens the system's notification settings of the app; true when they were opened.
    virtual QCoro::Task<bool> openSettings() = 0;

signals:
    // The token changed.
    void tokenRefreshed(const QString& token);
    void tokenRefreshFailed(const std::exception_ptr& failure);
    // The user opened a notification while the app was running.
    void notificationOpened(const QJsonObject& payload);
    void openedNotificationFailed(const std::exception_ptr& failure);
};

// The desktop has no push: no token and no platform to register one with, nothing opened
// or launching, channels and clearing that do nothing, and a permission that is denied
// and never granted.
class DesktopPushService : public PushService {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> token() override { co_return std::nullopt; }
    std::optional<QString> platformName() const override { return std::nullopt; }
    QCoro::Task<std::optional<QJsonObject>> launchPayload() override { co_return std::nullopt; }
    QCoro::Task<> createMessagesChannel() override { co_return; }
    QCoro::Task<> createSocialChannel() override { co_return; }
    QCoro::Task<> clearNotifications() override { co_return; }
    QCoro::Task<PushAuthorization> permissionStatus() override { co_return PushAuthorization::denied; }
    QCoro::Task<bool> requestPermission() override { co_return false; }
    QCoro::Task<bool> openSettings() override { co_return false; }
};

// The push service; the desktop's has no push.
inline const Provider<std::shared_ptr<PushService>> pushServiceProvider{
    [](Ref&) -> std::shared_ptr<PushService> { return std::make_shared<DesktopPushService>(); }, "pushServiceProvider"};

} // namespace ravolin
