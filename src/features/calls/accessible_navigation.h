#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <memory>

namespace ravolin {

// The accessibility bus's "ScreenReaderEnabled" (org.a11y.Status on org.a11y.Bus): read
// once, then followed through its PropertiesChanged signal, every call asynchronous.
// Until the bus answers, and where it does not, the setting is off.
class ScreenReaderStatus final : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.a11y.Bus");

    // Asks service on connection; tests serve a fake status under another name.
    ScreenReaderStatus(QDBusConnection connection, QString service, QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }

signals:
    void enabledChanged(bool enabled);

private slots:
    // PropertiesChanged(interface, changed, invalidated).
    void onPropertiesChanged(const QDBusMessage& message);

private:
    void take(const QVariant& value);

    QDBusConnection m_connection;
    QString m_service;
    bool m_enabled = false;
    // Once a change was heard, an answer to the first read would be older than it.
    bool m_heardChange = false;
};

// Whether the user moves through the app with assistive technology: the screen reader
// setting of the desktop's accessibility bus. Call views stay longer for such users.
class AccessibleNavigationNotifier : public Notifier<bool> {
public:
    AccessibleNavigationNotifier();
    ~AccessibleNavigationNotifier() override;

    bool build() override;

private:
    QCoro::Task<> follow();

    std::unique_ptr<ScreenReaderStatus> m_status;
    bool m_started = false;
};

inline const NotifierProvider<AccessibleNavigationNotifier> accessibleNavigationProvider{"accessibleNavigationProvider"};

} // namespace ravolin
