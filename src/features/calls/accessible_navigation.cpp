/*
 * Turns the desktop's screen reader setting into a boolean app state. The notifier's first build
 * starts a coroutine that gets the session bus on a worker and then creates the status object. Its
 * first read and its change signals both end in take(), which drops repeats, so the notifier's
 * state is set just when the value flips. The build does not wait for any of this and returns what
 * is known so far.
 */
#include "features/calls/accessible_navigation.h"

#include "core/async/detach.h"
#include "core/async/worker_pool.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace ravolin {

namespace {

const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kScreenReader = QStringLiteral("ScreenReaderEnabled");
// How long the first read may take; the bus answers from memory.
constexpr int kReadTimeoutMs = 5000;

} // namespace

ScreenReaderStatus::ScreenReaderStatus(QDBusConnection connection, QString service, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_service(std::move(service)) {
    // The whole message: a signal of another shape is simply not ours.
    m_connection.connect(m_service, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QDBusMessage)));
    // Asked after the signal is connected, so that a change between the two steps is not lost.
    QDBusMessage get = QDBusMessage::createMethodCall(m_service, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kScreenReader;
    // Owned by this object: an answer that comes after it is gone reaches nothing.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(get, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // A failed read leaves the value as it stands. A reply without arguments gives an invalid
        // variant, which take() counts as off.
        if (!finished->isError() && !m_heardChange) {
            take(finished->reply().arguments().value(0));
        }
    });
}

void ScreenReaderStatus::onPropertiesChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // PropertiesChanged is shared by the interfaces on this path, so the first argument has to
    // name ours. The size check keeps at(0) and at(1) in range.
    if (arguments.size() < 2 || arguments.at(0).toString() != kStatus) {
        return;
    }
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    if (changed.contains(kScreenReader)) {
        m_heardChange = true;
        take(changed.value(kScreenReader));
    }
}

void ScreenReaderStatus::take(const QVariant& value) {
    // Get wraps its answer in a D-Bus variant, while a value from the changed map can come
    // unwrapped; both are brought to one form. A value that is not a bool counts as off, even the
    // string "true".
    const QVariant plain = value.metaType() == QMetaType::fromType<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    const bool enabled = plain.metaType() == QMetaType::fromType<bool>() && plain.toBool();
    if (enabled != m_enabled) {
        m_enabled = enabled;
        emit enabledChanged(enabled);
    }
}

AccessibleNavigationNotifier::AccessibleNavigationNotifier() = default;
AccessibleNavigationNotifier::~AccessibleNavigationNotifier() = default;

bool AccessibleNavigationNotifier::build() {
    // Keeps a repeated build from starting a second follow() and with it a second subscription.
    if (!m_started) {
        m_started = true;
        detach(follow(), QStringLiteral("call: screen reader setting not followed"));
    }
    return m_status && m_status->enabled();
}

QCoro::Task<> AccessibleNavigationNotifier::follow() {
    // The first use of the session bus connects and authenticates: not on the UI thread.
    const QDBusConnection bus = co_await lifetime().guard(runOnWorker([] { return QDBusConnection::sessionBus(); }));
    if (!bus.isConnected()) {
        co_return;
    }
    m_status = std::make_unique<ScreenReaderStatus>(bus, ScreenReaderStatus::kService);
    // The status object starts at off and hears from the bus later, so connecting after its
    // construction misses no change. It is also the context, so the connection ends with it.
    QObject::connect(m_status.get(), &ScreenReaderStatus::enabledChanged, m_status.get(), [this](bool on) { setState(on); });
}

} // namespace ravolin
