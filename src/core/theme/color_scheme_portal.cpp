#include "core/theme/color_scheme_portal.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace ravolin {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// How long a read may take before it counts as unanswered; the portal answers from memory.
constexpr int kReadTimeoutMs = 5000;
// Read answers the value wrapped in one variant more than ReadOne; nothing wraps deeper.
constexpr int kMaxVariantDepth = 3;

} // namespace

ColorSchemePreference colorSchemePreferenceOf(const QVariant& portalValue) {
    QVariant value = portalValue;
    for (int depth = 0; depth < kMaxVariantDepth && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.metaType() != QMetaType::fromType<uint>()) {
        return ColorSchemePreference::noPreference;
    }
    switch (value.toUInt()) {
    case 1: return ColorSchemePreference::dark;
    case 2: return ColorSchemePreference::light;
    default: return ColorSchemePreference::noPreference;
    }
}

ColorSchemePortal::ColorSchemePortal(QDBusConnection connection, QString service, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_service(std::move(service)) {
    // Taking the whole message: a slot with typed arguments connects only once their
    // D-Bus types are registered, and a signal of another shape is simply not ours.
    m_connection.connect(m_service, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QDBusMessage)));
    read(QStringLiteral("ReadOne"));
}

void ColorSchemePortal::read(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, method);
    call << kNamespace << kKey;
    // Owned by this object: an answer that comes after it is gone reaches nothing.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) {
            // A portal of the first version has only Read.
            if (method == QStringLiteral("ReadOne") && finished->error().type() == QDBusError::UnknownMethod) {
                read(QStringLiteral("Read"));
            }
            return;
        }
        if (!m_heardChange) {
            take(finished->reply().arguments().value(0));
        }
    });
}

void ColorSchemePortal::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != kNamespace || arguments.at(1).toString() != kKey) {
        return;
    }
    m_heardChange = true;
    take(arguments.at(2));
}

void ColorSchemePortal::take(const QVariant& portalValue) {
    const ColorSchemePreference next = colorSchemePreferenceOf(portalValue);
    if (m_preference == next) {
        return;
    }
    m_preference = next;
    emit preferenceChanged(next);
}

} // namespace ravolin
