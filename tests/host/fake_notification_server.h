#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace ravolin::test {

// The freedesktop notification service under its own name, on a session-bus connection
// of its own. It answers on the thread that runs the event loop, so clients on that
// thread must only make asynchronous calls. Clicks and dismissals are the test's. It
// serves only its own process's session-bus connection: a client of a test that ran in
// another process may still send its last calls after its service has gone.
class FakeNotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
    };

    // Test processes that run side by side share the bus: each fake waits in the name's
    // queue until the one before it has gone.
    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")});
    // Gives the name up, as a service that ends does.
    ~FakeNotificationServer() override;

    // There is a session bus to serve on.
    bool hasBus() const { return m_connection.isConnected(); }
    // Owns the service's name.
    bool isServing() const { return m_serving; }
    // The process's unique name on the bus.
    QString uniqueName() const { return m_connection.baseService(); }

    // The user clicks: ActionInvoked(id, action) from the owner, then, as services do
    // after the default action, NotificationClosed(id, 2).
    void click(uint id, const QString& action = QStringLiteral("default"));
    // Another process on the bus sends ActionInvoked(id, "default") of its own.
    void forgeClick(uint id);
    // Runs the event loop until everything the service and the forger have sent so far
    // has reached receiver's slots; false when it did not in time. A bus keeps the order
    // of each sender's messages to a receiver: each sends a marker after them.
    bool deliveredTo(QDBusConnection receiver);

    // What shows now, by id.
    QMap<uint, Notification> shown;
    // Every Notify, in order.
    QList<Notification> received;
    QList<uint> closeRequests;
    int capabilityReads = 0;
    QStringList capabilities;

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);

private slots:
    void onMarker();

private:
    void emitClosed(uint id, uint reason);
    // Refuses a call from another process; answers whether it did.
    bool refusedStranger();

    QString m_connectionName;
    QDBusConnection m_connection;
    QString m_forgerName;
    QDBusConnection m_forger;
    // The unique name of this process's shared session-bus connection.
    QString m_ownProcess;
    bool m_serving = false;
    uint m_nextId = 1;
    int m_markersHeard = 0;
};

} // namespace ravolin::test
