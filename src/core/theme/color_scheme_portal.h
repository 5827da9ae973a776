#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <optional>

namespace ravolin {

// What the desktop says the user prefers; noPreference leaves the choice to the app.
enum class ColorSchemePreference { noPreference, dark, light };

// The preference that a value of the portal's "color-scheme" setting stands for:
// 1 prefers dark, 2 light; 0 and any value not known here, none.
ColorSchemePreference colorSchemePreferenceOf(const QVariant& portalValue);

// The desktop's light or dark setting as the desktop portal keeps it ("color-scheme"
// in "org.freedesktop.appearance"): read once, then followed through the portal's
// SettingChanged signal. Every call is asynchronous; nothing here waits on the bus.
// While no portal has answered, preference() is empty.
class ColorSchemePortal final : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");

    // Asks service on connection; tests serve a fake portal under another name.
    ColorSchemePortal(QDBusConnection connection, QString service, QObject* parent = nullptr);

    std::optional<ColorSchemePreference> preference() const { return m_preference; }

signals:
    // A new or changed preference.
    void preferenceChanged(ColorSchemePreference preference);

private slots:
    // SettingChanged(namespace, key, value).
    void onSettingChanged(const QDBusMessage& message);

private:
    void read(const QString& method);
    void take(const QVariant& portalValue);

    QDBusConnection m_connection;
    QString m_service;
    std::optional<ColorSchemePreference> m_preference;
    // Once a change was heard, an answer to the first read would be older than it.
    bool m_heardChange = false;
};

} // namespace ravolin
