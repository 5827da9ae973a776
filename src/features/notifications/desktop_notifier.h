#pragma once

#include "core/async/clock.h"
#include "core/async/lifetime.h"
#include "features/chat/data/chat_events.h"
#include "platform/system_notifications.h"

#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>

namespace ravolin {

class AppLocalizations;
class ChatRepository;

// The location of a room's page; a click on the room's notifications opens it.
QString roomLocation(qint64 roomId);

// Raises the desktop's notifications of one signed-in user from the chat socket: one for
// a new message from someone else in a room that is not muted, unless the app is in front
// with that room open; one for a call that rings for the user while the app is not in
// front. A click opens the room. Each room has one message and one call notification,
// each new one replacing the last.
class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    struct Setup {
        std::shared_ptr<SystemNotifications> notifications;
        // Its incoming messages and call frames, and its rooms and open room.
        std::shared_ptr<ChatRepository> repository;
        // The signed-in user the notifier was made for.
        qint64 myUserId = 0;
        std::function<bool()> inFront;
        // The active texts, asked at each notification.
        std::function<const AppLocalizations&()> texts;
        std::function<void(const QString& location)> navigate;
        std::shared_ptr<Clock> clock;
    };

    explicit DesktopNotifier(Setup setup);
    // Stops.
    ~DesktopNotifier() override;

    // Starts a session of the notification service, then follows the repository. A service
    // that does not start is logged, and nothing is shown until the next notifier.
    void start();
    // Stops following the repository and ends the session: its notifications are
    // withdrawn, and their clicks lead nowhere any more.
    void stop();

    QCoro::Task<> onIncomingMessage(IncomingMessageEvent event);
    QCoro::Task<> onCallFrame(QJsonObject frame);

private:
    QCoro::Task<> startSession();
    void onTap(const QString& payload);

    Setup m_setup;
    QMetaObject::Connection m_messages;
    QMetaObject::Connection m_callFrames;
    bool m_stopped = false;
    Lifetime m_lifetime;
};

} // namespace ravolin
