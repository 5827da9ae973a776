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
// How long a fake waits for the tests of other processes to give the name up.
constexpr std::chrono::seconds kNameWait{90};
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
      m_forger(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_forgerName)),
      m_ownProcess(QDBusConnection::sessionBus().baseService()) {
    if (!m_connection.isConnected() || !m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) {
        return;
    }
    // Blocking calls to the bus itself, never to a service of this thread.
    QDBusConnectionInterface* bus = m_connection.interface();
    bus->registerService(kService, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    m_serving = waitUntil([&] { return bus->serviceOwner(kService).value() == uniqueName(); }, kNameWait);
}

FakeNotificationServer::~FakeNotificationServer() {
    if (m_connection.isConnected()) {
        m_connection.interface()->unregisterService(kService);
    }
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    QDBusConnection::disconnectFromBus(m_forgerName);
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
    // Only this fake's markers: the fakes of other processes send theirs on the same bus.
    const QStringList senders{uniqueName(), m_forger.baseService()};
    for (const QString& sender : senders) {
        receiver.connect(sender, kMarkerPath, kMarkerInterface, QStringLiteral("Sent"), this, SLOT(onMarker()));
    }
    // The bus answers this after it has taken the subscription sent before it, so the
    // markers cannot pass it. (A blocking call to the bus itself, never to this service.)
    receiver.interface()->isServiceRegistered(kService);
    for (QDBusConnection* sender : {&m_connection, &m_forger}) {
        sender->send(QDBusMessage::createSignal(kMarkerPath, kMarkerInterface, QStringLiteral("Sent")));
    }
    const bool heard = waitUntil([this] { return m_markersHeard >= 2; });
    for (const QString& sender : senders) {
        receiver.disconnect(sender, kMarkerPath, kMarkerInterface, QStringLiteral("Sent"), this, SLOT(onMarker()));
    }
    return heard;
}

void FakeNotificationServer::onMarker() {
    ++m_markersHeard;
}

bool FakeNotificationServer::refusedStranger() {
    if (message().service() == m_ownProcess) {
        return false;
    }
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("this service serves another test"));
    return true;
}

QStringList FakeNotificationServer::GetCapabilities() {
    if (refusedStranger()) {
        return {};
    }
    ++capabilityReads;
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap&, int) {
    if (refusedStranger()) {
        return 0;
    }
    // As the freedesktop services do: the given notification is replaced when it is still
    // there, else a new one is made.
    const uint id = shown.contains(replacesId) ? replacesId : m_nextId++;
    const Notification notification{id, appName, replacesId, summary, body, actions};
    shown.insert(id, notification);
    received.append(notification);
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    if (refusedStranger()) {
        return;
    }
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
