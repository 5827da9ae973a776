/*
 * Serves one read-only screen reader property at a fixed object path, on a session-bus connection
 * of its own, from construction to destruction. announce() stores the new value before it sends
 * the signal, so a listener that reads the property again in response gets the new value.
 */
#include "fake_accessibility_status.h"

#include <QDBusMessage>
#include <QUuid>
#include <QVariantMap>

namespace ravolin::test {

namespace {

const QString kPath = QStringLiteral("/org/a11y/bus");

} // namespace

FakeAccessibilityStatus::FakeAccessibilityStatus(bool on)
    : m_on(on),
      m_name(QStringLiteral("fake-a11y-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)) {
    // Without a session bus the object is not registered and the flag stays false.
    m_serving = m_connection.isConnected() && m_connection.registerObject(kPath, this, QDBusConnection::ExportAllProperties);
}

FakeAccessibilityStatus::~FakeAccessibilityStatus() {
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_name);
}

void FakeAccessibilityStatus::announce(bool on) {
    m_on = on;
    QDBusMessage changed =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and the names of invalidated
    // properties; the last list is empty because the new value is sent along.
    changed << QStringLiteral("org.a11y.Status") << QVariantMap{{QStringLiteral("ScreenReaderEnabled"), on}} << QStringList();
    m_connection.send(changed);
}

} // namespace ravolin::test
