#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace ravolin::test {

// The settings interface of a desktop portal, served on a session-bus connection of its
// own under that connection's unique name. It answers on the thread that runs the event
// loop, so clients on that thread must only make asynchronous calls.
class FakeDesktopPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakeDesktopPortal();
    ~FakeDesktopPortal() override;

    // False when there is no session bus to serve on.
    bool isServing() const { return m_serving; }
    // The name that clients ask.
    QString service() const { return m_connection.baseService(); }

    // Sets the "color-scheme" value and announces it.
    void setColorScheme(uint value);
    // Announces a setting with SettingChanged.
    void announce(const QString& nameSpace, const QString& key, uint value);

    // The "color-scheme" value that reads answer.
    uint colorScheme = 0;
    // A portal of the first version knows only Read.
    bool hasReadOne = true;
    int readOneCalls = 0;
    int readCalls = 0;

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key);
    QDBusVariant Read(const QString& nameSpace, const QString& key);

private:
    // The value under nameSpace and key, or an error reply when there is none.
    QVariant settingValue(const QString& nameSpace, const QString& key);

    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_serving = false;
};

} // namespace ravolin::test
