#pragma once

#include "core/async/lifetime.h"
#include "core/state/provider.h"
#include "features/auth/data/session_state.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class PushService;

// Where an opened push notification leads: a "message" to its room, a "friend_request"
// to the requests list, a "friend_accept" to the profile of "userId" and a "comment" to
// the post of "postId", both in the feed tab. None for any other type, or when the id
// it needs is missing, is not a whole number or is below 1.
std::optional<QString> pushTapLocation(const std::optional<QJsonObject>& payload);
// The room of a "message" payload, or none.
std::optional<qint64> messageRoomId(const QJsonObject& payload);

// Carries out the push notifications the user opens: goes to the place the notification
// is about, then refreshes what that place shows. Nothing moves before a user is signed
// in: a tap that comes earlier waits (a later one replaces it) and is carried out at the
// sign-in; a signed-in user's sign-out drops it.
class PushTapRouter {
public:
    using Navigate = std::function<void(const QString& location)>;
    using Refresh = std::function<void(const QJsonObject& payload)>;

    PushTapRouter(Navigate navigate, Refresh refresh);
    ~PushTapRouter();
    PushTapRouter(const PushTapRouter&) = delete;
    PushTapRouter& operator=(const PushTapRouter&) = delete;

    void handleTap(const QJsonObject& payload);
    void onSessionChanged(const std::optional<SessionState>& previous, const SessionState& next);

    // Follows the notifications opened while the app runs, and asks for the one that
    // launched it.
    void follow(const std::shared_ptr<PushService>& push);

private:
    QCoro::Task<> takeLaunch(QCoro::Task<std::optional<QJsonObject>> launch);
    void flush();

    Navigate m_navigate;
    Refresh m_refresh;
    std::optional<QJsonObject> m_pendingPayload;
    std::optional<QString> m_pendingLocation;
    bool m_signedIn = false;
    QMetaObject::Connection m_opened;
    QMetaObject::Connection m_openedFailures;
    Lifetime m_lifetime;
};

// The app's one tap router; the app view keeps it for the app's life.
extern const Provider<std::shared_ptr<PushTapRouter>> pushTapRouterProvider;

} // namespace ravolin
