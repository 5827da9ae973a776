#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace ravolin::test {

// The accessibility bus's status object, served on a session-bus connection of its own
// under that connection's unique name; its properties are read through D-Bus's own
// Properties interface.
class FakeAccessibilityStatus final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool ScreenReaderEnabled READ screenReaderEnabled)
public:
    explicit FakeAccessibilityStatus(bool on);
    ~FakeAccessibilityStatus() override;

    // False when there is no session bus to serve on.
    bool isServing() const { return m_serving; }
    QString service() const { return m_connection.baseService(); }
    bool screenReaderEnabled() const { return m_on; }

    // Changes the screen reader setting and announces it.
    void announce(bool on);

private:
    bool m_on;
    QString m_name;
    QDBusConnection m_connection;
    bool m_serving = false;
};

} // namespace ravolin::test
