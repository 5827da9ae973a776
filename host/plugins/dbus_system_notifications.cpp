#include "plugins/dbus_system_notifications.h"

#include "core/async/worker_pool.h"

#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QCoroDBusPendingCall>
#include <QVariantMap>

namespace ravolin {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification itself invokes; the service shows no button
// for it, so it needs no label.
const QString kDefaultAction = QStringLiteral("default");
// The name the service files the notifications under.
const QString kAppName = QStringLiteral("Ravolin");
// The service's capability of reading a subset of markup in bodies.
const QString kBodyMarkup = QStringLiteral("body-markup");
// How long the service may take to answer a call. It answers from memory; a hung one
// must not hold the notifications queued behind it for long.
constexpr int kCallTimeoutMs = 5000;
// How long a notification shows: as the service decides.
constexpr int kServiceDefaultExpiry = -1;

QDBusMessage methodCall(const QString& service, const QString& method) {
    return QDBusMessage::createMethodCall(service, kPath, kInterface, method);
}

// Sends message on bus and answers the reply; an error reply, or none in time, fails.
QCoro::Task<QDBusMessage> callService(QDBusConnection bus, QDBusMessage message) {
    const QDBusPendingCall pending = bus.asyncCall(message, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw SystemNotificationsError(QStringLiteral("the notification service answered ") + reply.errorName());
    }
    co_return reply;
}

} // namespace

DbusSystemNotifications::DbusSystemNotifications(std::function<void()> raiseWindow, QString service)
    : m_raiseWindow(std::move(raiseWindow)), m_service(std::move(service)) {}

DbusSystemNotifications::~DbusSystemNotifications() = default;

QCoro::Task<> DbusSystemNotifications::initialize(TapCallback onTap) {
    closeAll();
    const quint64 session = ++m_turns;
    co_await m_lifetime.guard(connectBus());
    co_await m_lifetime.guard(readCapabilities());
    if (session != m_turns) {
        throw SystemNotificationsError(QStringLiteral("the session ended before it began"));
    }
    m_onTap = std::move(onTap);
    m_session = session;
}

QCoro::Task<> DbusSystemNotifications::connectBus() {
    if (m_bus) {
        co_return;
    }
    // The first use of the session bus connects and authenticates: not on the UI thread.
    const QDBusConnection bus = co_await m_lifetime.guard(runOnWorker([] { return QDBusConnection::sessionBus(); }));
    if (m_bus) {
        co_return;
    }
    if (!bus.isConnected()) {
        throw SystemNotificationsError(QStringLiteral("no session bus"));
    }
    m_bus = bus;
    // From any sender: whether it is the owner is checked at each signal, against the
    // process that answered.
    m_bus->connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(QDBusMessage)));
    m_bus->connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                   SLOT(onNotificationClosed(QDBusMessage)));
    m_ownerWatch = new QDBusServiceWatcher(m_service, *m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatch, &QDBusServiceWatcher::serviceOwnerChanged, this, &DbusSystemNotifications::onOwnerChanged);
}

QCoro::Task<> DbusSystemNotifications::readCapabilities() {
    const QDBusMessage reply =
        co_await m_lifetime.guard(callService(*m_bus, methodCall(m_service, QStringLiteral("GetCapabilities"))));
    // A reply's sender is the unique name of the process that owns the service's name.
    m_owner = reply.service();
    m_bodyMarkup = reply.arguments().value(0).toStringList().contains(kBodyMarkup);
}

QCoro::Task<> DbusSystemNotifications::show(QString key, QString title, QString body, QString payload) {
    if (m_session == 0) {
        throw StateError(QStringLiteral("desktop notifications are not initialised"));
    }
    const quint64 session = m_session;
    co_await m_lifetime.guard(m_notifies.run<void>([this, session, key, title, body, payload] {
        return notify(session, key, title, body, payload);
    }));
}

QCoro::Task<> DbusSystemNotifications::notify(quint64 session, QString key, QString title, QString body, QString payload) {
    if (session != m_session) {
        co_return;
    }
    if (m_owner.isEmpty()) {
        // The service that answered at the start went; the one there now may read bodies
        // differently.
        co_await m_lifetime.guard(readCapabilities());
    }
    QDBusMessage message = methodCall(m_service, QStringLiteral("Notify"));
    message << kAppName << m_idByKey.value(key, 0u) << QString() << title << (m_bodyMarkup ? body.toHtmlEscaped() : body)
            << QStringList{kDefaultAction, QString()} << QVariantMap() << kServiceDefaultExpiry;
    const QDBusMessage reply = co_await m_lifetime.guard(callService(*m_bus, message));
    const uint id = reply.arguments().value(0).toUInt();
    if (id == 0) {
        throw SystemNotificationsError(QStringLiteral("the notification service gave no id"));
    }
    if (session != m_session) {
        // The session ended while the service answered: the notification goes with it.
        closeNotification(id);
        co_return;
    }
    if (const uint replaced = m_idByKey.value(key, 0u); replaced != 0 && replaced != id) {
        forget(replaced);
    }
    m_shown.insert(id, Shown{key, payload});
    m_idByKey.insert(key, id);
}

void DbusSystemNotifications::closeAll() {
    ++m_turns;
    m_session = 0;
    m_onTap = nullptr;
    for (auto shown = m_shown.cbegin(); shown != m_shown.cend(); ++shown) {
        closeNotification(shown.key());
    }
    m_shown.clear();
    m_idByKey.clear();
}

void DbusSystemNotifications::closeNotification(uint id) {
    if (!m_bus) {
        return;
    }
    QDBusMessage message = methodCall(m_service, QStringLiteral("CloseNotification"));
    message << id;
    // Closing must not start a service that is not running; its answer changes nothing here.
    message.setAutoStartService(false);
    m_bus->send(message);
}

void DbusSystemNotifications::forget(uint id) {
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.cend()) {
        return;
    }
    if (m_idByKey.value(shown->key) == id) {
        m_idByKey.remove(shown->key);
    }
    m_shown.erase(shown);
}

bool DbusSystemNotifications::isFromOwner(const QDBusMessage& message) const {
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void DbusSystemNotifications::onActionInvoked(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (!isFromOwner(message) || arguments.size() != 2 || arguments.at(1).toString() != kDefaultAction) {
        return;
    }
    const auto shown = m_shown.constFind(arguments.at(0).toUInt());
    if (shown == m_shown.cend()) {
        return;
    }
    const QString payload = shown->payload;
    if (const TapCallback onTap = m_onTap) {
        onTap(payload);
    }
    if (m_raiseWindow) {
        m_raiseWindow();
    }
}

void DbusSystemNotifications::onNotificationClosed(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (isFromOwner(message) && !arguments.isEmpty()) {
        forget(arguments.at(0).toUInt());
    }
}

void DbusSystemNotifications::onOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    if (newOwner == m_owner) {
        return;
    }
    // The notifications remembered were shown by a process that is gone: whoever owns
    // the name now knows nothing of their ids.
    m_owner.clear();
    m_shown.clear();
    m_idByKey.clear();
}

} // namespace ravolin
