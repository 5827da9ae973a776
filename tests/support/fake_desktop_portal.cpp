/*
 * Answers and announces desktop settings over D-Bus in place of a real portal. Both read slots
 * count their calls and take the value from settingValue, which knows the color scheme alone and
 * answers other keys with an error reply. They differ in how deeply they wrap the value, and
 * ReadOne can be switched off.
 */
#include "support/fake_desktop_portal.h"

#include <QDBusMessage>
#include <QUuid>

namespace ravolin::test {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

// The random connection name gives each instance a bus connection of its own, so several can serve
// side by side and the destructor closes just this one.
FakeDesktopPortal::FakeDesktopPortal()
    : m_connectionName(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)) {
    m_serving = m_connection.isConnected() && m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
}

FakeDesktopPortal::~FakeDesktopPortal() {
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeDesktopPortal::setColorScheme(uint value) {
    colorScheme = value;
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), value);
}

void FakeDesktopPortal::announce(const QString& nameSpace, const QString& key, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
    m_connection.send(signal);
}

QDBusVariant FakeDesktopPortal::ReadOne(const QString& nameSpace, const QString& key) {
    ++readOneCalls;
    if (!hasReadOne) {
        // An error reply replaces the slot's normal answer, so the empty value returned next is
        // not sent.
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
        return {};
    }
    return QDBusVariant(settingValue(nameSpace, key));
}

QDBusVariant FakeDesktopPortal::Read(const QString& nameSpace, const QString& key) {
    ++readCalls;
    // Wraps the value twice, a variant inside a variant, where ReadOne wraps it once; clients of
    // Read must unwrap both layers.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(settingValue(nameSpace, key))));
}

QVariant FakeDesktopPortal::settingValue(const QString& nameSpace, const QString& key) {
    if (nameSpace != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        // Only fills the return type: the error reply has already been sent.
        return QVariant::fromValue(0u);
    }
    return QVariant::fromValue(colorScheme);
}

} // namespace ravolin::test
