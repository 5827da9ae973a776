#include "host/fake_notification_server.h"

#include "support/wait_until.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>

namespace ravolin::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Where the markers of deliveredTo come from.
const QString kMarkerPath = QStringLiteral("/test/marker");
const QString kMarkerInterface = QStringLiteral("test.Marker");
// NotificationClosed reasons.
constexpr uint kDismissed = 2;
constexpr uint kClosedByCall = 3;

QString uniqueConnectionName(const QString& role) {
    return role + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QDBusMessage actionInvoked(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << action;
    return signal;
}

} // namespace

FakeNotificationServer::FakeNotificationServer(QStringList capabilities)
    : capabilities(std::move(capabilities)), m_connectionName(uniqueConnectionName(QStringLiteral("fake-notifications-"))),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)),
      m_forgerName(uniqueConnectionName(QStringLiteral("notification-forger-"))),
      m_forger(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_forgerName)) {
    m_serving = m_connection.isConnected() && m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                m_connection.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer() {
    quit();
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    QDBusConnection::disconnectFromBus(m_forgerName);
}

void FakeNotificationServer::quit() {
    if (m_serving) {
        m_connection.unregisterService(kService);
        m_serving = false;
    }
}

void FakeNotificationServer::click(uint id, const QString& action) {
    m_connection.send(actionInvoked(id, action));
    if (shown.remove(id) > 0) {
        emitClosed(id, kDismissed);
    }
}

void FakeNotificationServer::forgeClick(uint id) {
    m_forger.send(actionInvoked(id, QStringLiteral("default")));
}

bool FakeNotificationServer::deliveredTo(QDBusConnection receiver) {
    m_markersHeard = 0;
    receiver.connect(QString(), kMarkerPath, kMarkerInterface, QStringLiteral("Sent"), this, SLOT(onMarker()));
    // The bus answers this after it has taken the subscription sent before it, so the
    // markers cannot pass it. (A blocking call to the bus itself, never to this service.)
    receiver.interface()->isServiceRegistered(kService);
    for (QDBusConnection* sender : {&m_connection, &m_forger}) {
        sender->send(QDBusMessage::createSignal(kMarkerPath, kMarkerInterface, QStringLiteral("Sent")));
    }
    const bool heard = waitUntil([this] { return m_markersHeard >= 2; });
    receiver.disconnect(QString(), kMarkerPath, kMarkerInterface, QStringLiteral("Sent"), this, SLOT(onMarker()));
    return heard;
}

void FakeNotificationServer::onMarker() {
    ++m_markersHeard;
}

QStringList FakeNotificationServer::GetCapabilities() {
    ++capabilityReads;
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap&, int) {
    // As the specification has it: the given notification is replaced when it is still
    // there, else a new one is made.
    const uint id = shown.contains(replacesId) ? replacesId : m_nextId++;
    const Notification notification{id, appName, replacesId, summary, body, actions};
    shown.insert(id, notification);
    received.append(notification);
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    closeRequests.append(id);
    if (shown.remove(id) > 0) {
        emitClosed(id, kClosedByCall);
    }
}

void FakeNotificationServer::emitClosed(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_connection.send(signal);
}

} // namespace ravolin::test
