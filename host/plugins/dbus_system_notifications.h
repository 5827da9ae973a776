#pragma once

#include "core/async/lifetime.h"
#include "core/async/serial_queue.h"
#include "platform/system_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

namespace ravolin {

// The desktop's notifications through the freedesktop notification service on the
// session bus. Every call is asynchronous; nothing here waits on the bus.
//
// A notification carries only its title and body to the service, with one "default"
// action: the service reports its click as ActionInvoked with the id it gave the
// notification. The payload stays here under that id. Only signals from the process that
// owns the service's name count, and only for ids shown in the live session: any process
// on the bus may send an ActionInvoked of its own, and ids of an ended session (a
// signed-out user's) reach nobody.
class DbusSystemNotifications final : public QObject, public SystemNotifications {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");

    // raiseWindow brings the app's window to the front after a click.
    explicit DbusSystemNotifications(std::function<void()> raiseWindow, QString service = kService);
    ~DbusSystemNotifications() override;

    QCoro::Task<> initialize(TapCallback onTap) override;
    QCoro::Task<> show(QString key, QString title, QString body, QString payload) override;
    void closeAll() override;

private slots:
    // ActionInvoked(id, action key) and NotificationClosed(id, reason), from any sender.
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    // A notification of the live session, by the id the service gave it.
    struct Shown {
        QString key;
        QString payload;
    };

    QCoro::Task<> connectBus();
    // Asks the service what it can do; its answer also tells who owns the name.
    QCoro::Task<> readCapabilities();
    QCoro::Task<> notify(quint64 session, QString key, QString title, QString body, QString payload);
    QCoro::Task<QDBusMessage> call(QDBusMessage message);
    void closeNotification(uint id);
    void forget(uint id);
    bool isFromOwner(const QDBusMessage& message) const;

    std::function<void()> m_raiseWindow;
    QString m_service;
    std::optional<QDBusConnection> m_bus;
    QDBusServiceWatcher* m_ownerWatch = nullptr;
    // The unique name of the process that answered for the service; empty until one has,
    // and again once it went.
    QString m_owner;
    // The service reads markup in bodies: a peer's "<" must not become a tag.
    bool m_bodyMarkup = false;
    TapCallback m_onTap;
    // The live session's number; 0 while none is.
    quint64 m_session = 0;
    // Sessions begun and ended so far: a session whose start another start or an end
    // overtook never opens.
    quint64 m_turns = 0;
    QHash<uint, Shown> m_shown;
    QHash<QString, uint> m_idByKey;
    // One Notify at a time, so that a second one of a key replaces the first one's id.
    SerialQueue m_notifies;
    Lifetime m_lifetime;
};

} // namespace ravolin
