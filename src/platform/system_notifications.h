#pragma once

#include "core/util/error.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace ravolin {

// The desktop's own notifications: a short title and body in the system's list, with a
// payload that comes back to the app when the user clicks the notification. The payload
// never leaves the app; the service sees only the title and the body.
class SystemNotifications {
public:
    // Gets the payload of a clicked notification.
    using TapCallback = std::function<void(const QString& payload)>;

    virtual ~SystemNotifications() = default;

    // Reaches the system's notification service and starts a session: clicks on the
    // notifications shown from now on reach onTap. A later call starts a new session in
    // its place. Fails with SystemNotificationsError when no service answers.
    virtual QCoro::Task<> initialize(TapCallback onTap) = 0;
    // Shows a notification of the session; the one shown before under the same key, if
    // still there, is replaced. Fails with SystemNotificationsError when the service
    // refuses it, and with StateError outside a session.
    virtual QCoro::Task<> show(QString key, QString title, QString body, QString payload) = 0;
    // Ends the session: its notifications are withdrawn from the system's list and a
    // click that still comes for one of them reaches nobody. Nothing is awaited.
    virtual void closeAll() = 0;
};

// The system's notification service is not there, or refused a call. The message names
// the failure (a D-Bus error name, say), never a notification's text.
class SystemNotificationsError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("SystemNotificationsError"); }
};

} // namespace ravolin
